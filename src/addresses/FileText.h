#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/File.h"

// How a file's first bytes mark its encoding: a byte order mark and its length.
struct ByteOrderMark {
    enum Encoding { None, Utf8, Utf16LittleEndian, Utf16BigEndian } encoding = None;
    std::size_t length = 0;
};

// The mark that head (a file's first three bytes, or all of a shorter file)
// starts with.
ByteOrderMark MarkOf(std::string_view head) noexcept;

// How an address file's text is to be read: a UTF-8 byte order mark at the
// start is left out, and a file that starts with a UTF-16 byte order mark
// (FF FE little-endian, FE FF big-endian) is UTF-16, to be converted to the
// ANSI code page (see Utf16Read.h). Any other file is its bytes as they
// stand.
class FileText {
public:
    // Reads the first bytes of file to tell its encoding.
    explicit FileText(ReadOnlyFile& file);
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;

    // The failure of the constructor's read: after one, nothing is known of
    // the file's text.
    const ReadFailure& Failure() const noexcept { return failure_; }

    // Whether the text is the file's bytes as they stand (no UTF-16 to
    // decode): Head() followed by the file's bytes from RestAt() on.
    bool Plain() const noexcept { return !utf16_; }
    std::string_view Head() const noexcept { return raw_; }
    std::uint64_t RestAt() const noexcept { return restAt_; }

    // For a UTF-16 file: its byte order, and where its units start (after
    // the byte order mark).
    bool BigEndian() const noexcept { return bigEndian_; }
    std::uint64_t UnitsAt() const noexcept { return unitsAt_; }

private:
    bool utf16_ = false;
    bool bigEndian_ = false;
    ReadFailure failure_;
    std::uint64_t restAt_ = 0;   // the bytes the constructor read
    std::uint64_t unitsAt_ = 0;
    std::string raw_;  // a plain file's bytes the constructor read, after any mark
};
