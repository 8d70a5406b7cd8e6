#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The address file: one entry per line, bytes kept as they stand. A line ends
// at LF; a CR directly before the LF is dropped with it, any other CR is part
// of its entry; a byte 0x1A ends the content. A final line end opens no
// further entry, and an empty line is an empty entry.

// The entries of one address file, in file order. The file's bytes are held
// once; each entry is a view into them, valid as long as the list.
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

    AddressList() = default;
    // Takes the file's content and where each entry stands in it.
    AddressList(std::string bytes, std::vector<std::pair<std::size_t, std::size_t>> spans) noexcept
        : bytes_(std::move(bytes)), spans_(std::move(spans))
    {
    }

    std::size_t size() const noexcept { return spans_.size(); }
    bool empty() const noexcept { return spans_.empty(); }
    std::string_view operator[](std::size_t index) const noexcept
    {
        return std::string_view(bytes_).substr(spans_[index].first, spans_[index].second);
    }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, spans_.size()}; }

private:
    std::string bytes_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;  // offset and length of each entry
};

// The entries of the named file. When the file cannot be opened for reading
// (missing, or a folder), writes "无法打开文件: <name>" on std::cout and returns
// no entries. A read error ends the content.
AddressList ReadIpFile(const std::string& fileName);

// The number of entries ReadIpFile would return; 0 when the file cannot be
// opened. Writes nothing.
std::int32_t CountIpFileLines(const std::string& fileName);
