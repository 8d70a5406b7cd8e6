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

EntryId KeptTexts::Keep(std::wstring_view text)
{
    // A text is at most 0x7FFFFFFF characters (a BSTR's most); the last
    // number is NoEntry.
    if (spans_.size() >= NoEntry || text.size() >= WideBit) throw std::bad_alloc();
    Span span;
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

void KeptTexts::Reserve(std::size_t texts, std::size_t characters)
{
    spans_.reserve(spans_.size() + texts);
    narrow_.reserve(narrow_.size() + characters);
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

void EntryTexts::Grow(std::size_t places)
{
    std::vector<Place> table(places, Free);
    const std::size_t mask = places - 1;
    for (const Place place : table_) {
        if (place == Free) continue;
        std::size_t slot = (place >> 32) & mask;
        while (table[slot] != Free) slot = (slot + 1) & mask;
        table[slot] = place;
    }
    table_.swap(table);
}

void EntryTexts::Room(std::size_t more)
{
    const std::size_t needed = (texts_.Size() + more) * 2;
    if (needed <= table_.size()) return;
    std::size_t places = table_.empty() ? 1024 : table_.size() * 2;
    while (places < needed) places *= 2;
    Grow(places);
}

void EntryTexts::Reserve(std::size_t texts, std::size_t characters)
{
    Room(texts);
    texts_.Reserve(texts, characters);
}

EntryId EntryTexts::Add(std::wstring_view text)
{
    Room(1);
    return Add(text, Hash(text));
}

EntryId EntryTexts::Add(std::wstring_view text, std::uint32_t hash)
{
    const std::size_t mask = table_.size() - 1;
    std::size_t slot = hash & mask;
    for (; table_[slot] != Free; slot = (slot + 1) & mask) {
        const Place place = table_[slot];
        const auto id = static_cast<EntryId>(place);
        if (static_cast<std::uint32_t>(place >> 32) == hash && texts_.Holds(id, text)) return id;
    }
    const EntryId id = texts_.Keep(text);
    table_[slot] = (Place{hash} << 32) | id;
    return id;
}

void EntryTexts::AddItems(std::wstring_view text, std::vector<EntryId>& ids)
{
    // A batch of items is hashed and the places it goes to asked of memory
    // first, then added: the table is far larger than a cache, and the
    // batch's reads wait for memory together instead of one after another.
    constexpr std::size_t Batch = 16;
    std::wstring_view items[Batch];
    std::uint32_t hashes[Batch];
    std::size_t batched = 0;
    const auto addBatch = [&] {
        for (std::size_t i = 0; i < batched; ++i) ids.push_back(Add(items[i], hashes[i]));
        batched = 0;
    };
    while (!text.empty()) {
        const std::size_t comma = text.find(L',');
        if (batched == 0) Room(Batch);  // the table does not move within a batch
        items[batched] = text.substr(0, comma);
        hashes[batched] = Hash(items[batched]);
        __builtin_prefetch(&table_[hashes[batched] & (table_.size() - 1)]);
        if (++batched == Batch) addBatch();
        if (comma == std::wstring_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    addBatch();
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
