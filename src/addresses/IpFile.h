#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "addresses/GrowingArray.h"
#include "platform/File.h"

// The address file: one entry per line, bytes kept as they stand. A line ends
// at LF; a CR directly before the LF is dropped with it, any other CR is part
// of its entry; a byte 0x1A ends the content. A final line end opens no
// further entry, and an empty line is an empty entry. These rules apply to the
// file's text in the ANSI code page: a UTF-8 byte order mark at the start is
// left out, and a file that starts with a UTF-16 byte order mark is decoded
// and converted first (see FileText.h).

// How reading the address file went.
enum class IpFileStatus {
    Read,         // the entries are the file's content
    CannotOpen,   // missing, a folder, or not a regular file: no entries
    CannotRead,   // a read failed, or the file changed while it was read: no entries
    OutOfMemory,  // memory ran out while reading: no entries
};

// The entries of one address file, in file order. The file's text is held
// once, in memory, and nothing beside it: an entry is found where the walk
// over the list reaches it (each a view into the text, valid as long as the
// list).
class AddressList {
public:
    // Walks the entries in file order, finding where each one ends as it
    // comes to it.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() noexcept = default;
        std::string_view operator*() const noexcept
        {
            auto length = static_cast<std::size_t>(lineEnd_ - at_);
            // A last line without a line end keeps even a final CR.
            if (lineEnd_ != textEnd_ && length > 0 && at_[length - 1] == '\r') --length;
            return std::string_view(at_, length);
        }
        const_iterator& operator++() noexcept
        {
            at_ = lineEnd_ == textEnd_ ? textEnd_ : lineEnd_ + 1;
            lineEnd_ = LineEndFrom(at_, textEnd_);
            return *this;
        }
        const_iterator operator++(int) noexcept
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        // Iterators of one list are equal when they are at the same entry.
        bool operator==(const const_iterator& other) const noexcept { return at_ == other.at_; }

    private:
        friend class AddressList;
        const_iterator(const char* at, const char* textEnd) noexcept
            : at_(at), lineEnd_(LineEndFrom(at, textEnd)), textEnd_(textEnd)
        {
        }
        // The first LF from at on, or textEnd.
        static const char* LineEndFrom(const char* at, const char* textEnd) noexcept
        {
            if (at == textEnd) return textEnd;
            const void* found = std::memchr(at, '\n', static_cast<std::size_t>(textEnd - at));
            return found != nullptr ? static_cast<const char*>(found) : textEnd;
        }

        const char* at_ = nullptr;       // the entry's first byte
        const char* lineEnd_ = nullptr;  // its LF, or the end of the text
        const char* textEnd_ = nullptr;
    };

    AddressList() noexcept = default;
    // No entries, after a file that could not be read.
    explicit AddressList(IpFileStatus status) noexcept : status_(status) {}
    // Takes a text (in which no 0x1A is left) with the number of its LF bytes
    // and the line number (from 1) of its first NUL byte (0 when none).
    AddressList(GrowingArray<char> text, std::uint64_t lineEnds, std::uint64_t lineWithNul) noexcept;
    AddressList(AddressList&& other) noexcept;
    AddressList& operator=(AddressList&& other) noexcept;

    // The entries of a text already in memory, by the line rules above (its
    // bytes are taken as ANSI text: no byte order mark is looked for). Throws
    // std::bad_alloc when memory runs out.
    static AddressList FromText(std::string_view text);

    IpFileStatus status() const noexcept { return status_; }
    // The line number (from 1) of the first entry that holds a NUL byte; 0
    // when none does.
    std::uint64_t LineWithNul() const noexcept { return lineWithNul_; }

    std::uint64_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const_iterator begin() const noexcept { return {text_.data(), text_.data() + text_.size()}; }
    const_iterator end() const noexcept { return {text_.data() + text_.size(), text_.data() + text_.size()}; }
    // The iterator at the entry whose view (as an iterator of this list
    // gave it) starts at entry: a place in the list kept as a pointer.
    const_iterator At(const char* entry) const noexcept { return {entry, text_.data() + text_.size()}; }

private:
    GrowingArray<char> text_;
    std::uint64_t size_ = 0;
    std::uint64_t lineWithNul_ = 0;
    IpFileStatus status_ = IpFileStatus::Read;
};

struct IpFileCount;

// The text the banner's count read, held for the first command after it,
// which takes it instead of reading the file again when the name still names
// the same file, unchanged (FileStamp::SameFileAs).
class KeptIpFile {
public:
    bool Holds() const noexcept { return list_.has_value(); }
    // Frees the text, if any.
    void Drop() noexcept { list_.reset(); }

private:
    friend IpFileCount CountIpFileLines(const std::filesystem::path& fileName, KeptIpFile& kept);
    friend AddressList ReadIpFile(const std::filesystem::path& fileName, std::string* lines, KeptIpFile* kept);

    std::filesystem::path name_;
    FileStamp stamp_;
    std::optional<AddressList> list_;
};

// The entries of the named file. Writes one line on std::cout and returns no
// entries when the file cannot be read: "无法打开文件: <name>" (the name as
// ShownFileName gives it) and "位置: <full path>；原因: <reason>" when it cannot
// be opened (missing, a folder, or not a regular file such as a pipe or a
// device); "读取文件失败: <name>；原因: <reason>" when a read fails (only a
// read of no bytes ends the file) or the file's size or last write time
// changed between the start and the end of the read; "内存不足，无法读取文件:
// <name>" when memory runs out. Given lines, appends them there instead,
// each with its line end (wide text as code page 936). With kept, takes the
// text kept there when it is this name's and the file is unchanged since
// (without reading it: what the read found then stands), and otherwise frees
// it before reading. Never throws.
AddressList ReadIpFile(const std::filesystem::path& fileName, std::string* lines = nullptr,
                       KeptIpFile* kept = nullptr);

// What counting the entries gave: the number of entries ReadIpFile would
// return (0 when the file cannot be opened), or, in problem, the line that
// says why the count is not the file's (a read failed, the file changed
// while it was counted, memory ran out), as ReadIpFile would write it.
struct IpFileCount {
    std::uint64_t lines = 0;
    std::string problem;  // code page 936, without its line end; empty when lines is the count
};

// Counts the entries of the named file. Writes nothing and needs no memory
// for the content. Throws std::bad_alloc only when memory runs out for the
// problem line.
IpFileCount CountIpFileLines(const std::filesystem::path& fileName);

// The banner's count: a file of up to KeptUpTo bytes (a UTF-16 file of up to
// twice that, its text of addresses half its size) is read whole instead,
// as ReadIpFile reads it but writing nothing, and its entries kept in kept
// (anything it held before is freed first), so that a command just after the
// banner need not read it again; a larger one, or one whose read ran out of
// memory, is counted as above. Throws std::bad_alloc as the count does.
inline constexpr std::uint64_t KeptUpTo = std::uint64_t{256} << 20;
IpFileCount CountIpFileLines(const std::filesystem::path& fileName, KeptIpFile& kept);

// A file's name as the tool's lines show it: code page 936 text, each
// character that code page 936 cannot show written as '?'.
std::string ShownFileName(const std::filesystem::path& fileName);
