#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The remote-address items a sync weighs (the firewall's form of each wanted
// entry and of each entry its rules hold), each text kept once and named by
// a number: entries are compared, counted and set aside as numbers, and the
// text is made again only for what is written or shown.
using EntryId = std::uint32_t;
inline constexpr EntryId NoEntry = std::numeric_limits<EntryId>::max();

// Writes text to out a byte a character (out holds text.size() bytes);
// false when it holds a character outside ASCII (out then holds no promise).
bool NarrowAscii(std::wstring_view text, char* out) noexcept;

// Texts kept one after another, each named by its number (from 0 up, in the
// order kept). A text of ASCII characters only (what the firewall's form of
// an address is) is kept one byte a character; any other as it is, so no
// text is changed by being kept. A text costs its bytes, one byte of length
// before them (five from 255 characters on) and 8 bytes for its place: texts
// go into blocks of their own size or of BlockBytes, so none is ever moved.
class KeptTexts {
public:
    static constexpr std::size_t BlockBytes = std::size_t{1} << 20;

    // Throws std::bad_alloc when memory runs out or the numbers do.
    EntryId Keep(std::wstring_view text);
    // The same for a text of ASCII given a byte a character.
    EntryId KeepAscii(std::string_view text);
    // Room asked of memory beforehand for the places of texts more texts.
    void Reserve(std::size_t texts);

    std::size_t Size() const { return at_.size(); }
    std::size_t Length(EntryId id) const { return Read(id).length; }
    // True when id's text is text.
    bool Holds(EntryId id, std::wstring_view text) const;
    // The same for a text of ASCII given a byte a character.
    bool HoldsAscii(EntryId id, std::string_view text) const;
    void AppendText(EntryId id, std::wstring& to) const;
    std::wstring Text(EntryId id) const;

private:
    // A kept text: its length in characters and its first byte after the
    // length; wide when kept as wchar_t units.
    struct Kept {
        const char* bytes = nullptr;
        std::size_t length = 0;
        bool wide = false;
    };
    Kept Read(EntryId id) const;
    // Room for bytes more bytes in the last block.
    char* Take(std::size_t bytes);

    // Room for a text of length characters in bytes bytes, its length
    // written and its place kept: where its bytes go.
    char* Place(std::size_t length, std::size_t bytes, bool wide);

    // Where each text's length lies: the block (times BlockBytes) and the
    // byte in it; the top bit when kept wide.
    static constexpr std::uint64_t WideBit = std::uint64_t{1} << 63;
    std::vector<std::uint64_t> at_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;  // of the last block
    std::size_t room_ = 0;  // the last block's size
};

// Kept texts that are each kept once: the same text has the same number.
class EntryTexts {
public:
    // The number of text: the one it has when kept already (compared code
    // unit by code unit), else a new one. Throws std::bad_alloc when memory
    // runs out or the numbers do.
    EntryId Add(std::wstring_view text);
    // The same for a text of ASCII given a byte a character.
    EntryId AddAscii(std::string_view text);

    // Adds each comma-separated item of text ("a,b,c"; none for an empty
    // text), appending their numbers to ids in order.
    void AddItems(std::wstring_view text, std::vector<EntryId>& ids);

    // Room for texts more texts asked of memory at once: the table is not
    // made again as it fills.
    void Reserve(std::size_t texts);

    // How many texts are kept: every number is below it.
    std::size_t Size() const { return texts_.Size(); }
    bool Holds(EntryId id, std::wstring_view text) const { return texts_.Holds(id, text); }
    bool HoldsAscii(EntryId id, std::string_view text) const { return texts_.HoldsAscii(id, text); }
    void AppendText(EntryId id, std::wstring& to) const { texts_.AppendText(id, to); }
    std::wstring Text(EntryId id) const { return texts_.Text(id); }

    // The texts of ids joined by ",", as a rule's remote-address text.
    std::wstring Joined(std::span<const EntryId> ids) const;

private:
    // A place of the table: the text's hash (high half) and number (low
    // half), so that a search compares texts only where the hashes agree.
    using Place = std::uint64_t;
    static constexpr Place Free = ~Place{0};

    void Grow(std::size_t places);
    std::size_t SlotOf(std::uint32_t hash) const;
    // Room for more texts, at most three places in four taken.
    void Room(std::size_t more);
    EntryId Add(std::wstring_view text, std::uint32_t hash);
    EntryId AddAscii(std::string_view text, std::uint32_t hash);
    void AddAsciiItems(std::string_view text, std::vector<EntryId>& ids);

    std::string narrowed_;  // AddItems's text a byte a character

    KeptTexts texts_;
    std::vector<Place> table_;  // open addressing, at most three places in four taken
};
