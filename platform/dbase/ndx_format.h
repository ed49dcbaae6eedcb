// The dBase III NDX index file: 512-byte blocks, little-endian.
//
// Block 0, the header:
//
//   OFFSET  SIZE  MEANING
//   0       4     root block
//   4       4     next free block (the file's length in blocks)
//   8       4     zero
//   12      2     key length
//   14      2     keys per block: 504 div entry size
//   16      2     key type: 0 character, 1 numeric (IEEE double)
//   18      2     entry size: key length + 8 (other writers pad it to a multiple of 4)
//   20      4     zero
//   24      ...   key expression, ended by a 0 byte
//   472     8     the table's length in bytes when the index last matched it
//   480     8     the table's modification time then, in nanoseconds
//   488     4     FNV-1a checksum of the table's header then
//   492     4     zero
//   496     4     "DLK2": the fields from 472 on are this engine's state of the file
//   500     4     record count of the table when the index last matched it
//   504     4     change mark: 1 while a change in place is under way, else 0
//   508     4     FNV-1a checksum of bytes 0 to 23 and 472 to 507
//
// dBase readers take the expression up to its 0 byte and read nothing after it in the
// header block (other writers leave stale memory there), so the state bytes are invisible
// to them. The expression is at most kNdxMaxExpression bytes and ends before byte 244.
//
// Every other block:
//
//   OFFSET                  SIZE        MEANING
//   0                       4           number of keys n
//   4 + i x entry size      4           child block (0 in a leaf)
//   8 + i x entry size      4           record number (0 in an interior block)
//   12 + i x entry size     key length  key, space padded
//
// A leaf holds n entries. An interior block holds n keys and n + 1 child pointers, the last
// in entry n, whose key bytes are not read; key i is the highest key under child i. Keys
// compare as bytes; equal keys stay in record order.
#pragma once

#include <cstdint>

#include "platform/dbase/byte_order.h"

constexpr int kNdxBlockSize = 512;
constexpr int kNdxRootOffset = 0;
constexpr int kNdxNextFreeOffset = 4;
constexpr int kNdxKeyLengthOffset = 12;
constexpr int kNdxKeysPerBlockOffset = 14;
constexpr int kNdxKeyTypeOffset = 16;
constexpr int kNdxEntrySizeOffset = 18;
constexpr int kNdxExpressionOffset = 24;
constexpr int kNdxMaxExpression = 220;  // room in the header block, with the 0 byte
constexpr int kNdxMaxKeyLength = 100;
constexpr int kNdxEntryHeader = 8;  // child block and record number before the key
constexpr int kNdxMaxDepth = 32;    // far beyond any real tree; stops a looping file
constexpr int kNdxStateSizeOffset = 472;
constexpr int kNdxStateTimeOffset = 480;
constexpr int kNdxStateHeaderOffset = 488;
constexpr int kNdxStateTagOffset = 496;
constexpr int kNdxStateCountOffset = 500;
constexpr int kNdxStateMarkOffset = 504;
constexpr int kNdxStateSumOffset = 508;
constexpr uint8_t kNdxStateTag[4] = {'D', 'L', 'K', '2'};

// Keys per block for a key length (the header's figure; leaves hold that many).
constexpr int NdxKeysPerBlock(int keyLength) {
    return 504 / (keyLength + 8);
}
