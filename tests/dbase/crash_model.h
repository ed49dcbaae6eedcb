// What a file system may leave on the disk when the power goes at some point of a change:
// built from the calls the file layer's double recorded (table_files_double.h).
//
// A file's writes since its last sync may each be lost or kept, block by block (512-byte
// blocks), in any combination; so may its truncations. A create, rename, link or removal
// in the directory since the directory's last sync may be lost or kept too. What a sync
// covered is on the disk. The model builds the disk states a crash after each call may
// leave: every combination where that is small, and else each change lost or kept alone,
// every prefix and a fixed set of random combinations.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "table_files_double.h"

namespace crash_model {

using Bytes = std::vector<uint8_t>;

// One change of a file's bytes that is not yet synced: a block-sized piece of a write, or
// a truncation.
struct Piece {
    bool truncate = false;
    uint64_t offset = 0;  // a truncation: the new size
    Bytes bytes;
};

// A change of the directory that is not yet synced.
struct DirOp {
    TableOp op;
    std::string path, to;
    int file = 0;
};

struct Model {
    std::map<int, Bytes> durable;               // file: its bytes on the disk
    std::map<int, std::vector<Piece>> pending;  // file: what is not yet synced, in order
    std::map<std::string, int> names;           // the directory on the disk
    std::vector<DirOp> dirPending;
    std::map<std::string, int> live;  // the directory as the program sees it
};

inline void Apply(Bytes& file, const Piece& p) {
    if (p.truncate) {
        file.resize(p.offset);
        return;
    }
    if (file.size() < p.offset + p.bytes.size()) file.resize(p.offset + p.bytes.size(), 0);
    std::copy(p.bytes.begin(), p.bytes.end(), file.begin() + static_cast<long>(p.offset));
}

inline void ApplyDir(std::map<std::string, int>& names, const DirOp& d) {
    switch (d.op) {
        case TableOp::Create: names[d.path] = d.file; break;
        case TableOp::Rename: {
            auto it = names.find(d.path);
            if (it == names.end()) break;
            const int f = it->second;
            names.erase(it);
            names[d.to] = f;
            break;
        }
        case TableOp::Link: {
            auto it = names.find(d.path);
            if (it != names.end() && names.count(d.to) == 0) names[d.to] = it->second;
            break;
        }
        case TableOp::Remove: names.erase(d.path); break;
        default: break;
    }
}

// Starts from the files there before the change: name and the double's file number.
inline Model Start(const std::map<std::string, std::pair<int, Bytes>>& files) {
    Model m;
    for (const auto& [name, file] : files) {
        m.durable[file.first] = file.second;
        m.names[name] = file.first;
        m.live[name] = file.first;
    }
    return m;
}

// Takes one recorded call into the model.
inline void Step(Model& m, const TableCall& c) {
    if (!c.ok) return;
    switch (c.op) {
        case TableOp::Write:
            for (uint64_t at = c.offset; at < c.offset + c.bytes.size();) {
                const uint64_t end =
                    std::min<uint64_t>((at / 512 + 1) * 512, c.offset + c.bytes.size());
                Piece p;
                p.offset = at;
                p.bytes.assign(c.bytes.begin() + static_cast<long>(at - c.offset),
                               c.bytes.begin() + static_cast<long>(end - c.offset));
                m.pending[c.file].push_back(std::move(p));
                at = end;
            }
            break;
        case TableOp::Truncate: {
            Piece p;
            p.truncate = true;
            p.offset = c.offset;
            m.pending[c.file].push_back(std::move(p));
            break;
        }
        case TableOp::Sync:
            for (const Piece& p : m.pending[c.file]) Apply(m.durable[c.file], p);
            m.pending[c.file].clear();
            break;
        case TableOp::SyncDir:
            for (const DirOp& d : m.dirPending) ApplyDir(m.names, d);
            m.dirPending.clear();
            break;
        case TableOp::Create:
        case TableOp::Rename:
        case TableOp::Link:
        case TableOp::Remove: {
            DirOp d{c.op, c.path, c.to, c.file};
            if (c.op == TableOp::Create) m.durable[c.file];  // a new, empty file
            ApplyDir(m.live, d);
            m.dirPending.push_back(std::move(d));
            break;
        }
        default: break;
    }
}

// The subsets of n changes to keep (true: kept) that the model tries.
inline std::vector<std::vector<bool>> Choices(size_t n, unsigned seed) {
    std::vector<std::vector<bool>> out;
    if (n <= 6) {
        for (uint32_t mask = 0; mask < (1u << n); ++mask) {
            std::vector<bool> keep(n);
            for (size_t i = 0; i < n; ++i) keep[i] = (mask >> i & 1) != 0;
            out.push_back(keep);
        }
        return out;
    }
    for (size_t k = 0; k <= n; ++k) {
        std::vector<bool> prefix(n, false);
        for (size_t i = 0; i < k; ++i) prefix[i] = true;
        out.push_back(prefix);
    }
    for (size_t i = 0; i < n; ++i) {
        std::vector<bool> one(n, false), allBut(n, true);
        one[i] = true;
        allBut[i] = false;
        out.push_back(one);
        out.push_back(allBut);
    }
    std::mt19937 rng(seed);
    for (int r = 0; r < 24; ++r) {
        std::vector<bool> keep(n);
        for (size_t i = 0; i < n; ++i) keep[i] = rng() % 2 == 0;
        out.push_back(keep);
    }
    return out;
}

// One disk state: name and bytes of every file the directory holds.
using Disk = std::map<std::string, Bytes>;

inline Disk Build(const Model& m, const std::vector<bool>& dirKeep,
                  const std::map<int, std::vector<bool>>& keep) {
    std::map<std::string, int> names = m.names;
    for (size_t i = 0; i < m.dirPending.size(); ++i) {
        if (dirKeep[i]) ApplyDir(names, m.dirPending[i]);
    }
    Disk disk;
    for (const auto& [name, file] : names) {
        Bytes bytes;
        if (auto d = m.durable.find(file); d != m.durable.end()) bytes = d->second;
        if (auto p = m.pending.find(file); p != m.pending.end()) {
            auto k = keep.find(file);
            for (size_t i = 0; i < p->second.size(); ++i) {
                if (k == keep.end() || k->second[i]) Apply(bytes, p->second[i]);
            }
        }
        disk[name] = std::move(bytes);
    }
    return disk;
}

// Every disk state the model tries for a crash now. Files vary one at a time (each
// through its choices, the others' pending changes all kept or all lost), across every
// choice for the directory; when all of it is small, every combination.
inline std::vector<Disk> States(const Model& m, unsigned seed) {
    std::vector<Disk> out;
    std::set<Disk> seen;
    auto add = [&](Disk d) {
        if (seen.insert(d).second) out.push_back(std::move(d));
    };
    std::vector<int> files;
    for (const auto& [file, pieces] : m.pending) {
        if (!pieces.empty()) files.push_back(file);
    }
    for (const std::vector<bool>& dirKeep : Choices(m.dirPending.size(), seed)) {
        for (bool othersKept : {false, true}) {
            std::map<int, std::vector<bool>> base;
            for (int f : files) base[f] = std::vector<bool>(m.pending.at(f).size(), othersKept);
            add(Build(m, dirKeep, base));
            for (int f : files) {
                for (const std::vector<bool>& k : Choices(m.pending.at(f).size(), seed + f)) {
                    std::map<int, std::vector<bool>> keep = base;
                    keep[f] = k;
                    add(Build(m, dirKeep, keep));
                }
            }
        }
    }
    return out;
}

}  // namespace crash_model
