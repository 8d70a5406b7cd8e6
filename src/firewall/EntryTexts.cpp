#include "firewall/EntryTexts.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

std::uint64_t Mixed(std::uint64_t hash, std::uint64_t word)
{
    hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
    return hash ^ (hash >> 29);
}

std::uint32_t Finished(std::uint64_t hash)
{
    // The high bits pick the place (SlotOf): mixed from all of them.
    hash ^= hash >> 32;
    hash *= 0xC2B2AE3D27D4EB4Fu;
    hash ^= hash >> 31;
    return static_cast<std::uint32_t>(hash >> 32);
}

// A text of ASCII is hashed eight characters a step, as the bytes it is
// kept as (HashAscii gives the same for the same text given a byte a
// character); any other unit by unit. (The two never meet: a text of ASCII
// is never equal to one that is not.)
std::uint32_t Hash(std::wstring_view text)
{
    std::uint64_t hash = 0xCBF29CE484222325u ^ text.size();
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::uint32_t ored = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const auto unit = static_cast<std::uint32_t>(text[at + i]);
            ored |= unit;
            word |= std::uint64_t{unit & 0xFF} << (8 * i);
        }
        if (ored >= 0x80) break;
        hash = Mixed(hash, word);
    }
    for (; at < text.size(); ++at) hash = Mixed(hash, static_cast<std::uint32_t>(text[at]));
    return Finished(hash);
}

std::uint32_t HashAscii(std::string_view text)
{
    std::uint64_t hash = 0xCBF29CE484222325u ^ text.size();
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < 8; ++i) word |= std::uint64_t{static_cast<unsigned char>(text[at + i])} << (8 * i);
        hash = Mixed(hash, word);
    }
    for (; at < text.size(); ++at) hash = Mixed(hash, static_cast<unsigned char>(text[at]));
    return Finished(hash);
}

bool IsAscii(std::wstring_view text)
{
    for (const wchar_t unit : text)
        if (static_cast<std::uint32_t>(unit) >= 0x80) return false;
    return true;
}

}  // namespace

char* KeptTexts::Place(std::size_t length, std::size_t bytes, bool wide)
{
    // A text is at most 0x7FFFFFFF characters (a BSTR's most); the last
    // number is NoEntry.
    if (at_.size() >= NoEntry || length > 0x7FFFFFFFu) throw std::bad_alloc();
    const std::size_t headerBytes = length < 0xFF ? 1 : 1 + sizeof(std::uint32_t);
    // Room for the place first: nothing is taken when that throws.
    if (at_.size() == at_.capacity()) at_.reserve(std::max<std::size_t>(64, at_.capacity() * 2));
    char* to = Take(headerBytes + bytes);
    const std::uint64_t at = ((blocks_.size() - 1) * BlockBytes + (to - blocks_.back().get())) | (wide ? WideBit : 0);
    if (headerBytes == 1) {
        *to++ = static_cast<char>(length);
    } else {
        *to++ = static_cast<char>(0xFF);
        const auto stored = static_cast<std::uint32_t>(length);
        std::memcpy(to, &stored, sizeof stored);
        to += sizeof stored;
    }
    at_.push_back(at);
    return to;
}

bool NarrowAscii(std::wstring_view text, char* out) noexcept
{
    const wchar_t* const in = text.data();
    std::uint32_t ored = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(in[i]);
        ored |= unit;
        out[i] = static_cast<char>(unit);
    }
    return ored < 0x80;
}

EntryId KeptTexts::Keep(std::wstring_view text)
{
    const bool wide = !IsAscii(text);
    char* to = Place(text.size(), text.size() * (wide ? sizeof(wchar_t) : 1), wide);
    if (wide) std::memcpy(to, text.data(), text.size() * sizeof(wchar_t));
    else NarrowAscii(text, to);
    return static_cast<EntryId>(at_.size() - 1);
}

EntryId KeptTexts::KeepAscii(std::string_view text)
{
    std::memcpy(Place(text.size(), text.size(), false), text.data(), text.size());
    return static_cast<EntryId>(at_.size() - 1);
}

char* KeptTexts::Take(std::size_t bytes)
{
    if (blocks_.empty() || room_ - used_ < bytes) {
        // A text longer than a block has one of its own, which the next
        // text does not share.
        const std::size_t size = std::max(bytes, BlockBytes);
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back(std::unique_ptr<char[]>(new char[size]));
        used_ = 0;
        room_ = size > BlockBytes ? bytes : BlockBytes;
    }
    char* taken = blocks_.back().get() + used_;
    used_ += bytes;
    if (room_ > BlockBytes) used_ = room_;  // its own block is full
    return taken;
}

void KeptTexts::Reserve(std::size_t texts) { at_.reserve(at_.size() + texts); }

KeptTexts::Kept KeptTexts::Read(EntryId id) const
{
    const std::uint64_t at = at_.at(id);
    const std::uint64_t place = at & ~WideBit;
    Kept kept;
    kept.wide = (at & WideBit) != 0;
    const char* bytes = blocks_[place / BlockBytes].get() + place % BlockBytes;
    const auto first = static_cast<unsigned char>(*bytes++);
    if (first != 0xFF) {
        kept.length = first;
    } else {
        std::uint32_t length = 0;
        std::memcpy(&length, bytes, sizeof length);
        bytes += sizeof length;
        kept.length = length;
    }
    kept.bytes = bytes;
    return kept;
}

bool KeptTexts::Holds(EntryId id, std::wstring_view text) const
{
    const Kept kept = Read(id);
    if (kept.length != text.size()) return false;
    if (kept.wide) return std::memcmp(kept.bytes, text.data(), text.size() * sizeof(wchar_t)) == 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (static_cast<std::uint32_t>(text[i]) != static_cast<unsigned char>(kept.bytes[i])) return false;
    return true;
}

bool KeptTexts::HoldsAscii(EntryId id, std::string_view text) const
{
    const Kept kept = Read(id);
    return !kept.wide && kept.length == text.size() && std::memcmp(kept.bytes, text.data(), text.size()) == 0;
}

void KeptTexts::AppendText(EntryId id, std::wstring& to) const
{
    const Kept kept = Read(id);
    if (kept.wide) {
        const std::size_t at = to.size();
        to.resize(at + kept.length);
        std::memcpy(to.data() + at, kept.bytes, kept.length * sizeof(wchar_t));
        return;
    }
    to.append(kept.bytes, kept.bytes + kept.length);  // each byte is one ASCII character
}

std::wstring KeptTexts::Text(EntryId id) const
{
    std::wstring text;
    AppendText(id, text);
    return text;
}

std::size_t EntryTexts::SlotOf(std::uint32_t hash) const
{
    // The hash's share of the table's length: any length, no power of two.
    return static_cast<std::size_t>((std::uint64_t{hash} * table_.size()) >> 32);
}

void EntryTexts::Grow(std::size_t places)
{
    std::vector<Place> table(places, Free);
    table.swap(table_);
    for (const Place place : table) {
        if (place == Free) continue;
        std::size_t slot = SlotOf(static_cast<std::uint32_t>(place >> 32));
        while (table_[slot] != Free) slot = slot + 1 == table_.size() ? 0 : slot + 1;
        table_[slot] = place;
    }
}

void EntryTexts::Room(std::size_t more)
{
    // At most three places in four taken.
    const std::size_t needed = (texts_.Size() + more) / 3 * 4 + 4;
    if (needed <= table_.size()) return;
    Grow(std::max({std::size_t{1024}, table_.size() * 2, needed}));
}

void EntryTexts::Reserve(std::size_t texts)
{
    Room(texts);
    texts_.Reserve(texts);
}

EntryId EntryTexts::Add(std::wstring_view text)
{
    Room(1);
    return Add(text, Hash(text));
}

EntryId EntryTexts::Add(std::wstring_view text, std::uint32_t hash)
{
    std::size_t slot = SlotOf(hash);
    for (; table_[slot] != Free; slot = slot + 1 == table_.size() ? 0 : slot + 1) {
        const Place place = table_[slot];
        const auto id = static_cast<EntryId>(place);
        if (static_cast<std::uint32_t>(place >> 32) == hash && texts_.Holds(id, text)) return id;
    }
    const EntryId id = texts_.Keep(text);
    table_[slot] = (Place{hash} << 32) | id;
    return id;
}

EntryId EntryTexts::AddAscii(std::string_view text)
{
    Room(1);
    return AddAscii(text, HashAscii(text));
}

EntryId EntryTexts::AddAscii(std::string_view text, std::uint32_t hash)
{
    std::size_t slot = SlotOf(hash);
    for (; table_[slot] != Free; slot = slot + 1 == table_.size() ? 0 : slot + 1) {
        const Place place = table_[slot];
        const auto id = static_cast<EntryId>(place);
        if (static_cast<std::uint32_t>(place >> 32) == hash && texts_.HoldsAscii(id, text)) return id;
    }
    const EntryId id = texts_.KeepAscii(text);
    table_[slot] = (Place{hash} << 32) | id;
    return id;
}

void EntryTexts::AddItems(std::wstring_view text, std::vector<EntryId>& ids)
{
    // The firewall's form of addresses is ASCII: such a text is made a byte
    // a character once, and its items hashed, compared and kept as bytes.
    narrowed_.resize(text.size());
    if (NarrowAscii(text, narrowed_.data())) {
        AddAsciiItems(narrowed_, ids);
        return;
    }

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
        __builtin_prefetch(&table_[SlotOf(hashes[batched])]);
        if (++batched == Batch) addBatch();
        if (comma == std::wstring_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    addBatch();
}

std::wstring EntryTexts::Joined(std::span<const EntryId> ids) const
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

void EntryTexts::AddAsciiItems(std::string_view text, std::vector<EntryId>& ids)
{
    // As AddItems does, in batches.
    constexpr std::size_t Batch = 16;
    std::string_view items[Batch];
    std::uint32_t hashes[Batch];
    std::size_t batched = 0;
    const auto addBatch = [&] {
        for (std::size_t i = 0; i < batched; ++i) ids.push_back(AddAscii(items[i], hashes[i]));
        batched = 0;
    };
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        if (batched == 0) Room(Batch);  // the table does not move within a batch
        items[batched] = text.substr(0, comma);
        hashes[batched] = HashAscii(items[batched]);
        __builtin_prefetch(&table_[SlotOf(hashes[batched])]);
        if (++batched == Batch) addBatch();
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    addBatch();
}
