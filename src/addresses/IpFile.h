#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

#include "addresses/GrowingArray.h"
#include "addresses/LineEnds.h"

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
    OutOfMemory,  // memory ran out while reading: no entries
};

// The entries of one address file, in file order. The file's text is held
// once, in memory; each entry is a view into it, valid as long as the list.
class AddressList {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() noexcept = default;
        std::string_view operator*() const noexcept { return (*list_)[index_]; }
        const_iterator& operator++() noexcept
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) noexcept
        {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator& other) const noexcept = default;

    private:
        friend class AddressList;
        const_iterator(const AddressList* list, std::size_t index) noexcept : list_(list), index_(index) {}
        const AddressList* list_ = nullptr;
        std::size_t index_ = 0;
    };

    AddressList() noexcept = default;
    // No entries, after a file that could not be read.
    explicit AddressList(IpFileStatus status) noexcept : status_(status) {}
    // Takes a text (in which no 0x1A is left) with the positions of all its
    // LF bytes, and the position of its first NUL byte (npos when none).
    AddressList(GrowingArray<char> text, LineEnds lineEnds, std::size_t firstNul) noexcept;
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

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::string_view operator[](std::size_t index) const noexcept
    {
        const std::size_t start = index == 0 ? 0 : static_cast<std::size_t>(lineEnds_[index - 1]) + 1;
        std::size_t end = text_.size();  // a last line without a line end keeps even a final CR
        if (index < lineEnds_.size()) {
            end = static_cast<std::size_t>(lineEnds_[index]);
            if (end > start && text_[end - 1] == '\r') --end;
        }
        return std::string_view(text_.data() + start, end - start);
    }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size_}; }

private:
    void Index(std::size_t firstNul) noexcept;

    GrowingArray<char> text_;
    LineEnds lineEnds_;
    std::size_t size_ = 0;
    std::uint64_t lineWithNul_ = 0;
    IpFileStatus status_ = IpFileStatus::Read;
};

// The entries of the named file. Writes one line on std::cout and returns no
// entries when the file cannot be read: "无法打开文件: <name>" (the name as
// ShownFileName gives it) when it cannot
// be opened (missing, a folder, or not a regular file such as a pipe or a
// device), "内存不足，无法读取文件: <name>" when memory runs out. A read error
// ends the content. Never throws.
AddressList ReadIpFile(const std::filesystem::path& fileName);

// The number of entries ReadIpFile would return; 0 when the file cannot be
// opened. Writes nothing and needs no memory for the content. Never throws.
std::uint64_t CountIpFileLines(const std::filesystem::path& fileName);

// A file's name as the tool's lines show it: code page 936 text, each
// character that code page 936 cannot show written as '?'.
std::string ShownFileName(const std::filesystem::path& fileName);
