/*
 * Collects index entries by key prefix in index order, growing the prefix one character at a time
 * and branching where a letter has two case forms. Walk does the branching, probes each branch
 * with a descent through AnyKeyStartsWith and hands a complete variant to ScanVariant, which steps
 * along the leaves and appends matches. Both reach the tree through SeekFrom. One FindState
 * carries the limit, resume point and output through the recursion, which ends once the output is
 * full.
 */
#include "platform/dbase/ndx_find.h"

#include <algorithm>
#include <cstring>

#include "platform/dbase/ndx_format.h"
#include "platform/dbase/ndx_path.h"

namespace {

// Lower and upper case pairs of code page 437 beyond ASCII.
constexpr uint8_t kCp437Pairs[][2] = {
    {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
    {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
};

// The bytes that match c in any case, in byte order; their number.
int CaseVariants(uint8_t c, uint8_t (&v)[2]) {
    // A byte without a case partner keeps this value and gives 1; v[1] then stays unset.
    v[0] = c;
    if (c >= 'a' && c <= 'z') {
        v[0] = static_cast<uint8_t>(c - 32);
        v[1] = c;
        return 2;
    }
    if (c >= 'A' && c <= 'Z') {
        v[1] = static_cast<uint8_t>(c + 32);
        return 2;
    }
    for (const auto& pair : kCp437Pairs) {
        if (c == pair[0] || c == pair[1]) {
            // Either case can have the lower byte: 0x87 pairs with the smaller 0x80, 0x81 with the
            // larger 0x9A. Sorting the two keeps the matches in index order.
            v[0] = std::min(pair[0], pair[1]);
            v[1] = std::max(pair[0], pair[1]);
            return 2;
        }
    }
    return 1;
}

// Lives for one search. `after` is read while `out` grows, so it must not point into `out`;
// `limit` is a total size of `out`, not a number still to add.
struct FindState {
    const NdxFile& f;
    std::string_view prefix;
    bool anyCase;
    const NdxMatch* after;
    size_t limit;
    std::vector<NdxMatch>& out;
};

bool StartsWith(const uint8_t* key, const std::string& variant) {
    return std::memcmp(key, variant.data(), variant.size()) == 0;
}

// Positions on the first entry whose key is not below `from` (a full-length key); false
// in `found` when there is none.
DbfStatus SeekFrom(const FindState& st, const std::string& from, NdxPath& path, bool& found) {
    found = false;
    const auto* key = reinterpret_cast<const uint8_t*>(from.data());
    if (DbfStatus s = NdxDescend(st.f, key, false, path); s != DbfStatus::Ok) return s;
    // The descent ends past the leaf's last entry when `from` is above all its keys; the first
    // entry of the next leaf, if there is one, is then the place.
    if (path.back().entry >= path.back().count) {
        bool moved = false;
        if (DbfStatus s = NdxStepForward(st.f, path, moved); s != DbfStatus::Ok || !moved) return s;
    }
    found = true;
    return DbfStatus::Ok;
}

// Zero is the lowest byte, so the padded key sorts at or before any key starting with the variant:
// "AB" at length 4 becomes "AB\0\0".
std::string Padded(const std::string& variant, size_t length) {
    std::string k = variant;
    k.resize(length, '\0');
    return k;
}

// True in `any` when some key starts with the variant.
DbfStatus AnyKeyStartsWith(const FindState& st, const std::string& variant, bool& any) {
    NdxPath path;
    bool found = false;
    any = false;
    if (DbfStatus s = SeekFrom(st, Padded(variant, st.f.keyLength), path, found);
        s != DbfStatus::Ok || !found) {
        return s;
    }
    // This is the lowest key not below the padded variant, so if it lacks the variant, no key has
    // it.
    any = StartsWith(NdxKeyAt(st.f, path.back(), path.back().entry), variant);
    return DbfStatus::Ok;
}

// Collects the entries of one full-length variant of the prefix.
DbfStatus ScanVariant(FindState& st, const std::string& variant) {
    std::string from = Padded(variant, st.f.keyLength);
    const bool resume = st.after != nullptr && st.after->key.size() == st.f.keyLength &&
                        StartsWith(reinterpret_cast<const uint8_t*>(st.after->key.data()), variant);
    if (resume) from = st.after->key;
    NdxPath path;
    bool found = false;
    if (DbfStatus s = SeekFrom(st, from, path, found); s != DbfStatus::Ok || !found) return s;
    while (st.out.size() < st.limit) {
        const NdxPathNode& leaf = path.back();
        const uint8_t* key = NdxKeyAt(st.f, leaf, leaf.entry);
        if (!StartsWith(key, variant)) break;
        const uint32_t rec = NdxRecordAt(st.f, leaf, leaf.entry);
        // Equal keys are in record order, so after (K, 7) the entries K/3 and K/7 are skipped and
        // K/9 is the first one taken.
        const bool before = resume && std::memcmp(key, st.after->key.data(), st.f.keyLength) == 0 &&
                            rec <= st.after->recNo;
        if (!before) {
            st.out.push_back(
                {std::string(reinterpret_cast<const char*>(key), st.f.keyLength), rec});
        }
        bool moved = false;
        if (DbfStatus s = NdxStepForward(st.f, path, moved); s != DbfStatus::Ok || !moved) return s;
    }
    return DbfStatus::Ok;
}

// Extends the variant by the prefix's next characters, trying each case of a letter.
DbfStatus Walk(FindState& st, std::string variant) {
    while (variant.size() < st.prefix.size()) {
        uint8_t v[2];
        const uint8_t c = static_cast<uint8_t>(st.prefix[variant.size()]);
        const int n = st.anyCase ? CaseVariants(c, v) : (v[0] = c, 1);
        if (n == 1) {
            variant.push_back(static_cast<char>(v[0]));
            continue;
        }
        for (int i = 0; i < n && st.out.size() < st.limit; ++i) {
            std::string next = variant + static_cast<char>(v[i]);
            // With a resume key "Ma...", "MA" is skipped because 0x41 is below 0x61, while "Ma"
            // compares equal and is searched further.
            if (st.after != nullptr && st.after->key.size() >= next.size() &&
                std::memcmp(next.data(), st.after->key.data(), next.size()) < 0) {
                continue;  // every key of this variant comes before the resume point
            }
            bool any = false;
            if (DbfStatus s = AnyKeyStartsWith(st, next, any); s != DbfStatus::Ok) return s;
            if (!any) continue;
            if (DbfStatus s = Walk(st, std::move(next)); s != DbfStatus::Ok) return s;
        }
        return DbfStatus::Ok;
    }
    // Characters appended without branching have not been compared with the resume point yet, so
    // the whole variant is tested here.
    if (st.after != nullptr && st.after->key.size() >= variant.size() &&
        std::memcmp(variant.data(), st.after->key.data(), variant.size()) < 0) {
        return DbfStatus::Ok;
    }
    return ScanVariant(st, variant);
}

}  // namespace

DbfStatus NdxFindPrefix(const NdxFile& f, std::string_view prefix, bool anyCase,
                        const NdxMatch* after, size_t limit, std::vector<NdxMatch>& out) {
    if (prefix.size() > f.keyLength) prefix = prefix.substr(0, f.keyLength);
    // With 20 entries already in `out` and a limit of 50, the search stops at 70.
    FindState st{f, prefix, anyCase, after, out.size() + limit, out};
    return Walk(st, std::string());
}
