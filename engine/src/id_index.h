// ID-to-index lookup: an open-addressing hash table of object indices.
// The IDs themselves stay in the object tables; the caller passes a function
// that gives the ID of an index, so the table costs a few bytes per object
// and grows with the network.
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
    // Index stored for key, or 0 when the key is not present.
    template <class IdOf>
    int find(std::string_view key, IdOf id_of) const {
        if (slots_.empty()) return 0;
        size_t mask = slots_.size() - 1;
        for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            int32_t index = slots_[i];
            if (index == 0) return 0;
            if (key_equal(id_of(index), key)) return index;
        }
    }

    // Adds (key, index); the key must not be present yet. Returns false when
    // memory runs out.
    template <class IdOf>
    bool insert(std::string_view key, int index, IdOf id_of) {
        if ((count_ + 1) * 2 > slots_.size()) {
            if (!grow(id_of)) return false;
        }
        place(key, index);
        ++count_;
        return true;
    }

    void clear() {
        std::vector<int32_t>().swap(slots_);
        count_ = 0;
    }

    size_t size() const { return count_; }

    static uint32_t hash(std::string_view key) {
        uint32_t h = 2166136261u;  // FNV-1a
        for (unsigned char c : key) {
            h ^= c;
            h *= 16777619u;
        }
        return h;
    }

private:
    void place(std::string_view key, int index) {
        size_t mask = slots_.size() - 1;
        size_t i = hash(key) & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = index;
    }

    template <class IdOf>
    bool grow(IdOf id_of) {
        std::vector<int32_t> old;
        old.swap(slots_);
        size_t capacity = old.empty() ? 2048 : old.size() * 2;
        try {
            slots_.assign(capacity, 0);
        } catch (...) {
            slots_.swap(old);
            return false;
        }
        for (int32_t index : old)
            if (index != 0) place(key_view(id_of(index)), index);
        return true;
    }

    std::vector<int32_t> slots_;
    size_t count_ = 0;
};

}  // namespace aq
