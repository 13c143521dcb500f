// ID-to-index lookup: an open-addressing hash table of object indices with
// their IDs' hashes. The IDs themselves stay in the object tables; the
// caller passes a function that gives the ID of an index, so the table costs
// 11 to 21 bytes per object and grows with the network.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace aq {

// IDs keep at most this many characters.
constexpr int ID_MAX = 15;
using Id = std::array<char, ID_MAX + 1>;  // NUL-terminated, at most 15 characters

inline std::string_view key_view(std::string_view s) { return s; }
inline std::string_view key_view(const Id &id) { return std::string_view(id.data()); }
inline bool key_equal(std::string_view a, std::string_view b) { return a == b; }
// Compares a stored ID with a key of at most 15 characters without measuring
// the stored ID first.
inline bool key_equal(const Id &id, std::string_view key) {
    return key.size() <= static_cast<size_t>(ID_MAX) && std::memcmp(id.data(), key.data(), key.size()) == 0 &&
           id[key.size()] == '\0';
}

// The table is split into PARTS sub-tables by the top bits of the hash, so
// that the keys of a long run of new objects can be added on several
// threads at once, each thread filling sub-tables of its own; the result is
// the same table whatever the threads.
class IdIndex {
public:
    static constexpr int PARTS = 8;
    static int part_of(uint32_t h) { return static_cast<int>(h >> 29); }

    // Index stored for key, or 0 when the key is not present. Each slot
    // keeps its key's hash beside the index, so a probe reads the object's
    // ID only when the hashes agree.
    template <class IdOf>
    int find(std::string_view key, IdOf id_of) const {
        return find_hashed(key, hash(key), id_of);
    }
    // The same with the key's hash given (hash(key)).
    template <class IdOf>
    int find_hashed(std::string_view key, uint32_t h, IdOf id_of) const {
        const Part &t = parts_[part_of(h)];
        if (t.slots.empty()) return 0;
        const size_t mask = t.slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint64_t slot = t.slots[i];
            if (slot == 0) return 0;
            if (static_cast<uint32_t>(slot >> 32) == h) {
                const int index = static_cast<int32_t>(static_cast<uint32_t>(slot));
                if (key_equal(id_of(index), key)) return index;
            }
        }
    }

    // The first index whose key has the hash h, or 0 when the probe meets an
    // empty slot first: the index find_hashed returns for a key of that hash
    // unless another key shares the hash (to fetch that object's ID ahead).
    int first_candidate(uint32_t h) const {
        const Part &t = parts_[part_of(h)];
        if (t.slots.empty()) return 0;
        const size_t mask = t.slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint64_t slot = t.slots[i];
            if (slot == 0) return 0;
            if (static_cast<uint32_t>(slot >> 32) == h) return static_cast<int32_t>(static_cast<uint32_t>(slot));
        }
    }

    // Adds (key, index) unless the key is present: one hash and one probe
    // for both. Returns 0 when added, the index already stored for the key,
    // or -1 when memory runs out.
    template <class IdOf>
    int insert_new(std::string_view key, int index, IdOf id_of) {
        return insert_new_hashed(key, hash(key), index, id_of);
    }
    // The same with the key's hash given (hash(key)).
    template <class IdOf>
    int insert_new_hashed(std::string_view key, uint32_t h, int index, IdOf id_of) {
        Part &t = parts_[part_of(h)];
        if (!t.room_for(1)) return -1;
        size_t at = 0;
        return t.insert_new(key, h, index, id_of, at);
    }

    // For adding many keys to one sub-table: room for `more` keys more
    // (false when memory runs out), then inserts that neither grow the
    // sub-table nor touch any other. insert_in_part returns as insert_new
    // does and gives the slot used, which undo_in_part empties again; keys
    // taken back in the reverse order of their inserts leave the sub-table
    // as it was before them.
    bool reserve_part(int part, size_t more) { return parts_[part].room_for(more); }
    template <class IdOf>
    int insert_in_part(int part, std::string_view key, uint32_t h, int index, IdOf id_of, size_t &slot) {
        return parts_[part].insert_new(key, h, index, id_of, slot);
    }
    void undo_in_part(int part, size_t slot) {
        parts_[part].slots[slot] = 0;
        parts_[part].count--;
    }

    // Adds (key, index); the key must not be present yet. Returns false when
    // memory runs out.
    template <class IdOf>
    bool insert(std::string_view key, int index, IdOf) {
        const uint32_t h = hash(key);
        Part &t = parts_[part_of(h)];
        if (!t.room_for(1)) return false;
        t.place(h, index);
        t.count++;
        return true;
    }

    // Asks the processor to fetch the slot where a key of hash h is looked
    // for first, ahead of a look-up or insert of that key.
    void prefetch(uint32_t h) const {
#if defined(__GNUC__) || defined(__clang__)
        const Part &t = parts_[part_of(h)];
        if (!t.slots.empty()) __builtin_prefetch(&t.slots[h & (t.slots.size() - 1)]);
#else
        (void)h;
#endif
    }

    void clear() {
        for (Part &t : parts_) {
            std::vector<uint64_t>().swap(t.slots);
            t.count = 0;
        }
    }

    size_t size() const {
        size_t n = 0;
        for (const Part &t : parts_) n += t.count;
        return n;
    }

    // FNV-1a. IDs numbered in sequence ("J1", "J2", ...) that differ in
    // their last character land a few hundred slots apart, so the look-ups
    // of a file that names nodes in order stay within a few cache pages; a
    // hash that mixes all bits is cheaper to compute but slower on large
    // networks for that reason.
    static uint32_t hash(std::string_view key) {
        uint32_t h = 2166136261u;  // FNV-1a
        for (unsigned char c : key) {
            h ^= c;
            h *= 16777619u;
        }
        return h;
    }

private:
    // A cache line each, as different threads fill different sub-tables.
    struct alignas(64) Part {
        std::vector<uint64_t> slots;
        size_t count = 0;

        // Up to three quarters full: with the hashes in the slots a longer
        // probe costs no more reads of IDs.
        bool room_for(size_t more) {
            size_t capacity = slots.size();
            if ((count + more) * 4 <= capacity * 3) return true;
            if (capacity == 0) capacity = 256;
            while ((count + more) * 4 > capacity * 3) capacity *= 2;
            return grow(capacity);
        }

        // Indices are positive, so a slot of 0 is empty.
        size_t place(uint32_t h, int index) {
            const size_t mask = slots.size() - 1;
            size_t i = h & mask;
            while (slots[i] != 0) i = (i + 1) & mask;
            slots[i] = (static_cast<uint64_t>(h) << 32) | static_cast<uint32_t>(index);
            return i;
        }

        template <class IdOf>
        int insert_new(std::string_view key, uint32_t h, int index, IdOf id_of, size_t &at) {
            const size_t mask = slots.size() - 1;
            size_t i = h & mask;
            for (;; i = (i + 1) & mask) {
                const uint64_t slot = slots[i];
                if (slot == 0) break;
                if (static_cast<uint32_t>(slot >> 32) == h) {
                    const int found = static_cast<int32_t>(static_cast<uint32_t>(slot));
                    if (key_equal(id_of(found), key)) return found;
                }
            }
            slots[i] = (static_cast<uint64_t>(h) << 32) | static_cast<uint32_t>(index);
            ++count;
            at = i;
            return 0;
        }

        bool grow(size_t capacity) {
            std::vector<uint64_t> old;
            old.swap(slots);
            try {
                slots.assign(capacity, 0);
            } catch (...) {
                slots.swap(old);
                return false;
            }
            for (uint64_t slot : old)
                if (slot != 0) place(static_cast<uint32_t>(slot >> 32), static_cast<int32_t>(static_cast<uint32_t>(slot)));
            return true;
        }
    };

    std::array<Part, PARTS> parts_;
};

}  // namespace aq
