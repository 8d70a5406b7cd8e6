#include "addresses/IpFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>

namespace {

constexpr char LineEnd = '\n';
constexpr char CarriageReturn = '\r';
constexpr char EndOfText = '\x1A';  // Ctrl+Z: text mode ends the content here
constexpr std::size_t ChunkSize = 1 << 16;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForReading(const std::string& fileName)
{
    // A folder opens for reading on some systems; it is not an address file.
    std::error_code error;
    if (std::filesystem::is_directory(fileName, error)) return nullptr;
    return File(std::fopen(fileName.c_str(), "rb"));
}

// The readable content: everything before the first 0x1A, up to the end of
// the file or a read error.
std::string ReadContent(std::FILE* file, const std::string& fileName)
{
    std::error_code error;
    const std::uintmax_t expected = std::filesystem::file_size(fileName, error);
    std::string content;
    // The size is a hint (the file may change meanwhile); reserving it avoids
    // growing, and so copying, a large file.
    if (!error) content.reserve(static_cast<std::size_t>(expected) + 1);
    auto chunk = std::make_unique<char[]>(ChunkSize);
    for (;;) {
        const std::size_t size = std::fread(chunk.get(), 1, ChunkSize, file);
        const void* stop = std::memchr(chunk.get(), EndOfText, size);
        if (stop != nullptr) {
            content.append(chunk.get(), static_cast<const char*>(stop) - chunk.get());
            break;
        }
        content.append(chunk.get(), size);
        if (size < ChunkSize) break;
    }
    return content;
}

// The number of LF bytes in [at, at + size). Counted in fixed blocks so that
// the compiler can vectorise the inner loop.
std::size_t CountLineEnds(const char* at, std::size_t size)
{
    constexpr std::size_t Block = 64;
    std::size_t total = 0;
    for (; size >= Block; at += Block, size -= Block) {
        unsigned block = 0;
        for (std::size_t i = 0; i < Block; ++i) block += at[i] == LineEnd;
        total += block;
    }
    for (; size > 0; ++at, --size) total += *at == LineEnd;
    return total;
}

}  // namespace

AddressList ReadIpFile(const std::string& fileName)
{
    File file = OpenForReading(fileName);
    if (!file) {
        std::cout << "无法打开文件: " << fileName << std::endl;
        return {};
    }
    std::string content = ReadContent(file.get(), fileName);
    file.reset();

    std::vector<std::pair<std::size_t, std::size_t>> spans;
    spans.reserve(CountLineEnds(content.data(), content.size()) + 1);
    const char* const begin = content.data();
    const char* const end = begin + content.size();
    for (const char* at = begin; at < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, LineEnd, end - at));
        if (lineEnd == nullptr) {
            // A last line without a line end is an entry, CR and all.
            spans.emplace_back(at - begin, end - at);
            break;
        }
        const char* entryEnd = lineEnd;
        if (entryEnd > at && entryEnd[-1] == CarriageReturn) --entryEnd;
        spans.emplace_back(at - begin, entryEnd - at);
        at = lineEnd + 1;
    }
    return AddressList(std::move(content), std::move(spans));
}

std::int32_t CountIpFileLines(const std::string& fileName)
{
    File file = OpenForReading(fileName);
    if (!file) return 0;
    auto chunk = std::make_unique<char[]>(ChunkSize);
    std::size_t count = 0;
    bool lineOpen = false;  // bytes after the last LF: one more entry
    for (;;) {
        std::size_t size = std::fread(chunk.get(), 1, ChunkSize, file.get());
        const void* stop = std::memchr(chunk.get(), EndOfText, size);
        if (stop != nullptr) size = static_cast<const char*>(stop) - chunk.get();
        count += CountLineEnds(chunk.get(), size);
        if (size > 0) lineOpen = chunk[size - 1] != LineEnd;
        if (stop != nullptr || size < ChunkSize) break;
    }
    return static_cast<std::int32_t>(count + (lineOpen ? 1 : 0));
}
