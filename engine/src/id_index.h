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

class IdIndex {
public:
    // Index stored for key, or 0 when the key is not present. Each slot
    // keeps its key's hash beside the index, so a probe reads the object's
    // ID only when the hashes agree.
    template <class IdOf>
    int find(std::string_view key, IdOf id_of) const {
        if (slots_.empty()) return 0;
        const uint32_t h = hash(key);
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const uint64_t slot = slots_[i];
            if (slot == 0) return 0;
            if (static_cast<uint32_t>(slot >> 32) == h) {
                const int index = static_cast<int32_t>(static_cast<uint32_t>(slot));
                if (key_equal(id_of(index), key)) return index;
            }
        }
    }

    // Adds (key, index) unless the key is present: one hash and one probe
    // for both. Returns 0 when added, the index already stored for the key,
    // or -1 when memory runs out.
    template <class IdOf>
    int insert_new(std::string_view key, int index, IdOf id_of) {
        if ((count_ + 1) * 4 > slots_.size() * 3) {
            if (!grow()) return -1;
        }
        const uint32_t h = hash(key);
        const size_t mask = slots_.size() - 1;
        size_t i = h & mask;
        for (;; i = (i + 1) & mask) {
            const uint64_t slot = slots_[i];
            if (slot == 0) break;
            if (static_cast<uint32_t>(slot >> 32) == h) {
                const int found = static_cast<int32_t>(static_cast<uint32_t>(slot));
                if (key_equal(id_of(found), key)) return found;
            }
        }
        slots_[i] = (static_cast<uint64_t>(h) << 32) | static_cast<uint32_t>(index);
        ++count_;
        return 0;
    }

    // Adds (key, index); the key must not be present yet. Returns false when
    // memory runs out.
    template <class IdOf>
    bool insert(std::string_view key, int index, IdOf) {
        // Up to three quarters full: with the hashes in the slots a longer
        // probe costs no more reads of IDs.
        if ((count_ + 1) * 4 > slots_.size() * 3) {
            if (!grow()) return false;
        }
        place(hash(key), index);
        ++count_;
        return true;
    }

    void clear() {
        std::vector<uint64_t>().swap(slots_);
        count_ = 0;
    }

    size_t size() const { return count_; }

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
    // Indices are positive, so a slot of 0 is empty.
    void place(uint32_t h, int index) {
        const size_t mask = slots_.size() - 1;
        size_t i = h & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = (static_cast<uint64_t>(h) << 32) | static_cast<uint32_t>(index);
    }

    bool grow() {
        std::vector<uint64_t> old;
        old.swap(slots_);
        const size_t capacity = old.empty() ? 2048 : old.size() * 2;
        try {
            slots_.assign(capacity, 0);
        } catch (...) {
            slots_.swap(old);
            return false;
        }
        for (uint64_t slot : old)
            if (slot != 0) place(static_cast<uint32_t>(slot >> 32), static_cast<int32_t>(static_cast<uint32_t>(slot)));
        return true;
    }

    std::vector<uint64_t> slots_;
    size_t count_ = 0;
};

}  // namespace aq
