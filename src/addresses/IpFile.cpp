#include "addresses/IpFile.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>
#include <utility>

#include "addresses/FileText.h"
#include "addresses/LineEndScan.h"
#include "platform/AnsiText.h"
#include "console/ShownText.h"
#include "platform/File.h"

namespace {

constexpr char LineEnd = '\n';
constexpr char EndOfText = '\x1A';  // Ctrl+Z: text mode ends the content here

// The text is scanned this much at a time, so that each piece is still in the
// cache for the second and third look at it.
constexpr std::size_t ScanChunk = 1 << 18;
constexpr std::size_t CountChunk = 1 << 16;

// Memory for the text is reserved for the file's size at the start, up to
// this much: reserved memory costs address space (and commit charge on
// Windows) even while untouched. A larger file, or one that grows while it is
// read, gets more as its content comes, so that a huge sparse file that a
// 0x1A ends early needs little.
constexpr std::uint64_t ReserveUpTo = std::uint64_t{64} << 20;

// What the one pass over a text finds, piece by piece: how many lines end
// in it, on which line the first NUL is, and whether a 0x1A has ended it.
class LineScan {
public:
    // Scans text[from, from + count), the bytes after those scanned before.
    // False when they hold a 0x1A: the text ends before it.
    bool Scan(const char* text, std::size_t from, std::size_t count) noexcept
    {
        const char* const piece = text + from;
        bool more = true;
        if (const void* stop = std::memchr(piece, EndOfText, count)) {
            count = static_cast<std::size_t>(static_cast<const char*>(stop) - piece);
            more = false;
        }
        if (lineWithNul_ == 0) {
            if (const void* nul = std::memchr(piece, '\0', count)) {
                const auto before = static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
                lineWithNul_ = lineEnds_ + CountLineEnds(piece, before) + 1;
            }
        }
        lineEnds_ += CountLineEnds(piece, count);
        size_ = from + count;
        return more;
    }

    // The length of the text so far.
    std::size_t size() const noexcept { return size_; }

    AddressList Finish(GrowingArray<char> text) && noexcept
    {
        return AddressList(std::move(text), lineEnds_, lineWithNul_);
    }

private:
    std::uint64_t lineEnds_ = 0;
    std::uint64_t lineWithNul_ = 0;
    std::size_t size_ = 0;
};

// The file's text read into memory, in pieces straight into one buffer.
AddressList ReadText(ReadOnlyFile& file)
{
    FileText text(file);
    GrowingArray<char> buffer;
    // One byte more than the size, so that the read that meets the end needs
    // no more room.
    buffer.Reserve(static_cast<std::size_t>(std::min(file.Size(), ReserveUpTo)) + 1);
    LineScan scan;
    for (;;) {
        if (buffer.Room() == 0) buffer.Reserve(ScanChunk);
        const std::size_t got = text.Read(buffer.Spare(), std::min(buffer.Room(), ScanChunk));
        const bool more = got > 0 && scan.Scan(buffer.data(), buffer.size(), got);
        buffer.Commit(scan.size() - buffer.size());
        if (!more) break;
    }
    return std::move(scan).Finish(std::move(buffer));
}

const wchar_t* ReasonText(OpenFailure failure)
{
    switch (failure) {
    case OpenFailure::Missing: return L"文件不存在";
    case OpenFailure::InUse: return L"文件正被另一个程序使用";
    case OpenFailure::NoPermission: return L"没有读取权限";
    case OpenFailure::NotRegularFile: return L"不是普通文件";
    default: return nullptr;
    }
}

// "位置: <full path>；原因: <reason>", the path shown as outside text is. A file
// held open by another program would otherwise look like a missing one.
void WriteWhereAndWhy(const std::filesystem::path& fileName, const ReadOnlyFile& file)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(fileName, error);
    if (error) full = fileName;
    std::wcout << L"位置: " << ShownText(FileNameText(full)) << L"；原因: ";
    if (const wchar_t* reason = ReasonText(file.Failure()))
        std::wcout << reason;
    else
        std::wcout << L"错误代码 " << file.SystemError();
    std::wcout << std::endl;
}

}  // namespace

AddressList::AddressList(GrowingArray<char> text, std::uint64_t lineEnds, std::uint64_t lineWithNul) noexcept
    : text_(std::move(text)), lineWithNul_(lineWithNul)
{
    // Bytes after the last LF are one more entry.
    size_ = lineEnds + (!text_.empty() && text_[text_.size() - 1] != LineEnd ? 1 : 0);
}

AddressList::AddressList(AddressList&& other) noexcept
    : text_(std::move(other.text_)),
      size_(std::exchange(other.size_, 0)),
      lineWithNul_(std::exchange(other.lineWithNul_, 0)),
      status_(std::exchange(other.status_, IpFileStatus::Read))
{
}

AddressList& AddressList::operator=(AddressList&& other) noexcept
{
    if (this != &other) {
        text_ = std::move(other.text_);
        size_ = std::exchange(other.size_, 0);
        lineWithNul_ = std::exchange(other.lineWithNul_, 0);
        status_ = std::exchange(other.status_, IpFileStatus::Read);
    }
    return *this;
}

AddressList AddressList::FromText(std::string_view text)
{
    if (text.empty()) return AddressList();
    GrowingArray<char> buffer;
    buffer.Reserve(text.size());
    std::memcpy(buffer.Spare(), text.data(), text.size());
    LineScan scan;
    scan.Scan(buffer.data(), 0, text.size());
    buffer.Commit(scan.size());
    return std::move(scan).Finish(std::move(buffer));
}

std::string ShownFileName(const std::filesystem::path& fileName)
{
    return EncodeCodePage936(FileNameText(fileName));
}

AddressList ReadIpFile(const std::filesystem::path& fileName)
{
    ReadOnlyFile file(fileName);
    if (!file.IsOpen()) {
        std::cout << "无法打开文件: " << ShownFileName(fileName) << std::endl;
        WriteWhereAndWhy(fileName, file);
        return AddressList(IpFileStatus::CannotOpen);
    }
    try {
        return ReadText(file);
    } catch (const std::bad_alloc&) {
        // Everything read so far is freed by now: the line can be written.
    }
    std::cout << "内存不足，无法读取文件: " << ShownFileName(fileName) << std::endl;
    return AddressList(IpFileStatus::OutOfMemory);
}

std::uint64_t CountIpFileLines(const std::filesystem::path& fileName)
{
    ReadOnlyFile file(fileName);
    if (!file.IsOpen()) return 0;
    char chunk[CountChunk];
    std::uint64_t count = 0;
    bool lineOpen = false;  // bytes after the last LF: one more entry
    try {
        FileText text(file);
        for (;;) {
            std::size_t size = text.Read(chunk, sizeof chunk);
            if (size == 0) break;
            const void* stop = std::memchr(chunk, EndOfText, size);
            if (stop != nullptr) size = static_cast<std::size_t>(static_cast<const char*>(stop) - chunk);
            count += CountLineEnds(chunk, size);
            if (size > 0) lineOpen = chunk[size - 1] != LineEnd;
            if (stop != nullptr) break;
        }
    } catch (const std::bad_alloc&) {
        // Only converting a UTF-16 file takes memory, a chunk at a time: a
        // failure there ends the count as a read error would.
    }
    return count + (lineOpen ? 1 : 0);
}
