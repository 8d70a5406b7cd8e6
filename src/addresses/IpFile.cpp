#include "addresses/IpFile.h"

#include <cstring>
#include <iostream>
#include <new>
#include <utility>

#include "addresses/FileText.h"
#include "platform/File.h"

namespace {

constexpr char LineEnd = '\n';
constexpr char EndOfText = '\x1A';  // Ctrl+Z: text mode ends the content here
constexpr std::size_t NoNul = std::string_view::npos;

// Read straight into the text's buffer this much at a time, so that each
// piece is scanned while it is still in the cache.
constexpr std::size_t ReadChunk = 1 << 18;
constexpr std::size_t CountChunk = 1 << 16;

// The text of a file being read and what the one pass over it finds: where
// each line ends, where the first NUL is, and whether a 0x1A has ended it.
class TextScan {
public:
    // Room for up to `size` more bytes of text. Throws std::bad_alloc.
    char* Room(std::size_t size)
    {
        text_.Reserve(size);
        return text_.Spare();
    }

    // Takes in the `count` bytes just written to Room. False when they hold a
    // 0x1A: the text ends before it, and what follows is not kept.
    bool Take(std::size_t count)
    {
        const std::size_t from = text_.size();
        const char* const chunk = text_.Spare();
        bool more = true;
        if (const void* stop = std::memchr(chunk, EndOfText, count)) {
            count = static_cast<std::size_t>(static_cast<const char*>(stop) - chunk);
            more = false;
        }
        if (firstNul_ == NoNul) {
            if (const void* nul = std::memchr(chunk, '\0', count))
                firstNul_ = from + static_cast<std::size_t>(static_cast<const char*>(nul) - chunk);
        }
        const char* const end = chunk + count;
        for (const char* at = chunk;;) {
            const void* lineEnd = std::memchr(at, LineEnd, static_cast<std::size_t>(end - at));
            if (lineEnd == nullptr) break;
            at = static_cast<const char*>(lineEnd);
            lineEnds_.Append(from + static_cast<std::size_t>(at - chunk));
            ++at;
        }
        text_.Commit(count);
        return more;
    }

    AddressList Finish() && { return AddressList(std::move(text_), std::move(lineEnds_), firstNul_); }

private:
    GrowingArray<char> text_;
    LineEnds lineEnds_;
    std::size_t firstNul_ = NoNul;
};

// The number of LF bytes in [at, at + size). Counted in fixed blocks so that
// the compiler can vectorise the inner loop.
std::uint64_t CountLineEnds(const char* at, std::size_t size)
{
    constexpr std::size_t Block = 64;
    std::uint64_t total = 0;
    for (; size >= Block; at += Block, size -= Block) {
        unsigned block = 0;
        for (std::size_t i = 0; i < Block; ++i) block += at[i] == LineEnd;
        total += block;
    }
    for (; size > 0; ++at, --size) total += *at == LineEnd;
    return total;
}

}  // namespace

AddressList::AddressList(GrowingArray<char> text, LineEnds lineEnds, std::size_t firstNul) noexcept
    : text_(std::move(text)), lineEnds_(std::move(lineEnds))
{
    // Bytes after the last LF are one more entry.
    const std::size_t lastLineStart = lineEnds_.empty() ? 0 : static_cast<std::size_t>(lineEnds_[lineEnds_.size() - 1]) + 1;
    size_ = lineEnds_.size() + (text_.size() > lastLineStart ? 1 : 0);
    if (firstNul != NoNul) lineWithNul_ = lineEnds_.CountBelow(firstNul) + 1;
}

AddressList AddressList::FromText(std::string_view text)
{
    TextScan scan;
    std::memcpy(scan.Room(text.size()), text.data(), text.size());
    scan.Take(text.size());
    return std::move(scan).Finish();
}

AddressList ReadIpFile(const std::string& fileName)
{
    ReadOnlyFile file(fileName);
    if (!file.IsOpen()) {
        std::cout << "无法打开文件: " << fileName << std::endl;
        return AddressList(IpFileStatus::CannotOpen);
    }
    try {
        FileText text(file);
        TextScan scan;
        for (;;) {
            char* const room = scan.Room(ReadChunk);
            const std::size_t got = text.Read(room, ReadChunk);
            if (got == 0 || !scan.Take(got)) break;
        }
        return std::move(scan).Finish();
    } catch (const std::bad_alloc&) {
        // Everything read so far is freed by now: the line can be written.
    }
    std::cout << "内存不足，无法读取文件: " << fileName << std::endl;
    return AddressList(IpFileStatus::OutOfMemory);
}

std::uint64_t CountIpFileLines(const std::string& fileName)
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
