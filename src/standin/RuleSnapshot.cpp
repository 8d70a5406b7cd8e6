#include "standin/RuleSnapshot.h"

#include <algorithm>

void RuleSnapshot::Add(RuleKey key, std::wstring_view name)
{
    const bool ascii = std::all_of(name.begin(), name.end(), [](wchar_t c) { return c >= 0 && c < 0x80; });
    if (!ascii) {
        rules_.push_back({key, wide_.size(), static_cast<std::uint32_t>(name.size()), true});
        wide_.append(name);
        return;
    }
    rules_.push_back({key, ascii_.size(), static_cast<std::uint32_t>(name.size()), false});
    for (const wchar_t c : name) ascii_.push_back(static_cast<char>(c));
}

void RuleSnapshot::AddAscii(RuleKey key, std::string_view name)
{
    rules_.push_back({key, ascii_.size(), static_cast<std::uint32_t>(name.size()), false});
    ascii_.append(name);
}

std::wstring RuleSnapshot::Name(std::size_t index) const
{
    const Rule& rule = rules_[index];
    if (rule.wide) return std::wstring(wide_, rule.at, rule.size);
    const auto first = ascii_.begin() + static_cast<std::ptrdiff_t>(rule.at);
    std::wstring name(rule.size, L'\0');
    std::transform(first, first + rule.size, name.begin(), [](char c) { return static_cast<unsigned char>(c); });
    return name;
}

void RuleSnapshot::Clear()
{
    rules_.clear();
    ascii_.clear();
    wide_.clear();
}
