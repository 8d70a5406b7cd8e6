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

// The text of an address file as the line rules read it: bytes in the ANSI
// code page. A UTF-8 byte order mark at the start is left out. A file that
// starts with a UTF-16 byte order mark (FF FE little-endian, FE FF big-endian)
// is decoded from UTF-16 and converted to the ANSI code page; an odd last byte
// is one character the code page cannot show. Any other file is its bytes as
// they stand.
class FileText {
public:
    // Reads the first bytes of file to tell its encoding.
    explicit FileText(ReadOnlyFile& file);
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;

    // For a UTF-16 file: writes the next bytes of the converted text to out,
    // at most size, and returns how many; 0 at the end of the file, after a
    // failed read (Failure() says) and always for a Plain() one. Throws
    // std::bad_alloc when memory runs out while converting.
    std::size_t Read(char* out, std::size_t size);

    // The failure of a read so far, the constructor's among them: after one,
    // the text is not the file's.
    const ReadFailure& Failure() const noexcept { return failure_; }

    // Whether the text is the file's bytes as they stand (no UTF-16 to
    // decode): Head() followed by the file's bytes from RestAt() on.
    bool Plain() const noexcept { return !utf16_; }
    std::string_view Head() const noexcept { return raw_; }
    std::uint64_t RestAt() const noexcept { return restAt_; }

private:
    bool ConvertMoreUtf16();

    ReadOnlyFile& file_;
    bool utf16_ = false;
    bool bigEndian_ = false;
    bool ended_ = false;
    ReadFailure failure_;
    std::uint64_t restAt_ = 0;  // the bytes the constructor read
    std::string raw_;      // bytes read and not yet handed out (or, for UTF-16, not yet converted)
    std::u16string units_;  // UTF-16: the units of the latest chunk
    std::string converted_;  // UTF-16: converted text not yet handed out
    std::size_t convertedAt_ = 0;
};
