#pragma once
// The rules a snapshot of the store met, in store order: where each is and
// its name. The names are kept one after another in one buffer, a byte a
// character for a name of ASCII (every name the tool gives its rules), the
// wide characters' own bytes for any other, so that a walk over a million
// rules holds 16 bytes a rule beside each name's text rather than a string
// of its own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "standin/RuleStore.h"

class RuleSnapshot {
public:
    // The next rule in store order, named name.
    void Add(RuleKey key, std::wstring_view name);
    // The same for a name that is ASCII only (each byte below 0x80): a store
    // that keeps names as UTF-8 gives such a name as it is.
    void AddAscii(RuleKey key, std::string_view name);

    std::size_t Size() const { return keys_.size(); }
    bool Empty() const { return keys_.empty(); }
    RuleKey KeyOf(std::size_t index) const { return keys_[index]; }
    std::wstring Name(std::size_t index) const;
    // give(the name of the rule at index), without a string of its own for
    // a short name; what give returns.
    template <class Give>
    auto WithName(std::size_t index, Give give) const
    {
        const std::string_view bytes = BytesOf(index);
        const std::size_t size = IsWide(index) ? bytes.size() / sizeof(wchar_t) : bytes.size();
        wchar_t shortName[64];
        if (size > std::size(shortName)) {
            const std::wstring name = Name(index);
            return give(std::wstring_view(name));
        }
        Widen(index, bytes, shortName);
        return give(std::wstring_view(shortName, size));
    }

    void Clear();

private:
    // Where each name ends in names_, the top bit set for a name kept as wide
    // characters; each begins where the one before it ends.
    static constexpr std::uint64_t WideBit = std::uint64_t{1} << 63;

    std::string_view BytesOf(std::size_t index) const
    {
        const std::uint64_t first = index == 0 ? 0 : ends_[index - 1] & ~WideBit;
        const std::uint64_t end = ends_[index] & ~WideBit;
        return std::string_view(names_).substr(first, end - first);
    }
    bool IsWide(std::size_t index) const { return (ends_[index] & WideBit) != 0; }
    // The name of the rule at index, whose bytes are bytes, into to.
    void Widen(std::size_t index, std::string_view bytes, wchar_t* to) const
    {
        if (IsWide(index)) {
            std::memcpy(to, bytes.data(), bytes.size());
            return;
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) to[i] = static_cast<unsigned char>(bytes[i]);
    }

    std::vector<RuleKey> keys_;
    std::vector<std::uint64_t> ends_;
    std::string names_;
};
