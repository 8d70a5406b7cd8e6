#include "standin/RuleSnapshot.h"

#include <algorithm>
#include <cstdint>

void RuleSnapshot::Add(RuleKey key, std::wstring_view name)
{
    const bool ascii = std::all_of(name.begin(), name.end(), [](wchar_t c) { return static_cast<std::uint32_t>(c) < 0x80; });
    if (ascii) {
        keys_.push_back(key);
        for (const wchar_t c : name) names_.push_back(static_cast<char>(c));
        ends_.push_back(names_.size());
        return;
    }
    keys_.push_back(key);
    names_.append(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(wchar_t));
    ends_.push_back(names_.size() | WideBit);
}

void RuleSnapshot::AddAscii(RuleKey key, std::string_view name)
{
    keys_.push_back(key);
    names_.append(name);
    ends_.push_back(names_.size());
}

std::wstring RuleSnapshot::Name(std::size_t index) const
{
    const std::string_view bytes = BytesOf(index);
    std::wstring name(IsWide(index) ? bytes.size() / sizeof(wchar_t) : bytes.size(), L'\0');
    Widen(index, bytes, name.data());
    return name;
}

void RuleSnapshot::Clear()
{
    keys_.clear();
    ends_.clear();
    names_.clear();
}
