#pragma once
// The rules a snapshot of the store met, in store order: where each is and
// its name. The names are kept together in one buffer, a byte a character
// for a name of ASCII (every name the tool gives its rules), so that a walk
// over a million rules holds a few bytes a rule beside each name's text
// rather than a string of its own.

#include <cstddef>
#include <cstdint>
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

    std::size_t Size() const { return rules_.size(); }
    bool Empty() const { return rules_.empty(); }
    RuleKey KeyOf(std::size_t index) const { return rules_[index].key; }
    std::wstring Name(std::size_t index) const;
    // give(the name of the rule at index), without a string of its own for
    // a short name; what give returns.
    template <class Give>
    auto WithName(std::size_t index, Give give) const
    {
        const Rule& rule = rules_[index];
        if (rule.wide) return give(std::wstring_view(wide_.data() + rule.at, rule.size));
        wchar_t shortName[64];
        if (rule.size <= std::size(shortName)) {
            for (std::uint32_t i = 0; i < rule.size; ++i) shortName[i] = static_cast<unsigned char>(ascii_[rule.at + i]);
            return give(std::wstring_view(shortName, rule.size));
        }
        const std::wstring name = Name(index);
        return give(std::wstring_view(name));
    }

    void Clear();

private:
    struct Rule {
        RuleKey key;
        std::size_t at;      // the name's first character in ascii_ or wide_
        std::uint32_t size;  // a name is at most a registry value's or a BSTR's length
        bool wide;
    };
    std::vector<Rule> rules_;
    std::string ascii_;
    std::wstring wide_;
};
