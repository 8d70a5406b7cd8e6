#include "firewall/EntryTexts.h"

#include <new>

namespace {

std::uint32_t Hash(std::wstring_view text)
{
    std::uint32_t hash = 2166136261u;
    for (const wchar_t unit : text) {
        hash ^= static_cast<std::uint32_t>(unit);
        hash *= 16777619u;
    }
    // The low bits pick the place: mixed from all of them.
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    hash ^= hash >> 16;
    return hash;
}

bool IsAscii(std::wstring_view text)
{
    for (const wchar_t unit : text)
        if (static_cast<std::uint32_t>(unit) >= 0x80) return false;
    return true;
}

}  // namespace

EntryId KeptTexts::Keep(std::wstring_view text, std::uint32_t hash)
{
    // A text is at most 0x7FFFFFFF characters (a BSTR's most); the last
    // number is NoEntry.
    if (spans_.size() >= NoEntry || text.size() >= WideBit) throw std::bad_alloc();
    Span span;
    span.hash = hash;
    if (IsAscii(text)) {
        span.at = narrow_.size();
        span.length = static_cast<std::uint32_t>(text.size());
        narrow_.resize(span.at + text.size());
        char* to = narrow_.data() + span.at;
        for (const wchar_t unit : text) *to++ = static_cast<char>(unit);
    } else {
        span.at = wide_.size();
        span.length = static_cast<std::uint32_t>(text.size()) | WideBit;
        wide_.append(text);
    }
    spans_.push_back(span);
    return static_cast<EntryId>(spans_.size() - 1);
}

bool KeptTexts::Holds(EntryId id, std::wstring_view text) const
{
    const Span& span = spans_.at(id);
    if ((span.length & WideBit) != 0) return std::wstring_view(wide_).substr(span.at, span.length & ~WideBit) == text;
    if (span.length != text.size()) return false;
    const char* narrow = narrow_.data() + span.at;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (static_cast<std::uint32_t>(text[i]) != static_cast<unsigned char>(narrow[i])) return false;
    return true;
}

void KeptTexts::AppendText(EntryId id, std::wstring& to) const
{
    const Span& span = spans_.at(id);
    if ((span.length & WideBit) != 0) {
        to.append(std::wstring_view(wide_).substr(span.at, span.length & ~WideBit));
        return;
    }
    const char* narrow = narrow_.data() + span.at;
    to.append(narrow, narrow + span.length);  // each byte is one ASCII character
}

std::wstring KeptTexts::Text(EntryId id) const
{
    std::wstring text;
    AppendText(id, text);
    return text;
}

void EntryTexts::Grow()
{
    std::vector<EntryId> table(table_.empty() ? 1024 : table_.size() * 2, NoEntry);
    const std::size_t mask = table.size() - 1;
    for (EntryId id = 0; id < texts_.Size(); ++id) {
        std::size_t slot = texts_.HashOf(id) & mask;
        while (table[slot] != NoEntry) slot = (slot + 1) & mask;
        table[slot] = id;
    }
    table_.swap(table);
}

EntryId EntryTexts::Add(std::wstring_view text)
{
    // At most half full, so that a search ends soon at a free place.
    if ((texts_.Size() + 1) * 2 > table_.size()) Grow();
    const std::uint32_t hash = Hash(text);
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = hash & mask;
    for (; table_[slot] != NoEntry; slot = (slot + 1) & mask) {
        const EntryId id = table_[slot];
        if (texts_.HashOf(id) == hash && texts_.Holds(id, text)) return id;
    }
    const EntryId id = texts_.Keep(text, hash);
    table_[slot] = id;
    return id;
}

void EntryTexts::AddItems(std::wstring_view text, std::vector<EntryId>& ids)
{
    while (!text.empty()) {
        const std::size_t comma = text.find(L',');
        ids.push_back(Add(text.substr(0, comma)));
        if (comma == std::wstring_view::npos) break;
        text.remove_prefix(comma + 1);
    }
}

std::wstring EntryTexts::Joined(const std::vector<EntryId>& ids) const
{
    std::size_t length = 0;
    for (const EntryId id : ids) length += texts_.Length(id) + 1;
    std::wstring joined;
    joined.reserve(length);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i != 0) joined += L',';
        texts_.AppendText(ids[i], joined);
    }
    return joined;
}
