#include "addresses/IpFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>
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

// Feeds the file's content to the visitor as runs of line bytes
// (visitor.Bytes) and line ends (visitor.LineEnd), stopping at 0x1A, at the
// end of the file or at a read error. The visitor sees raw bytes: CR handling
// belongs to the visitor that keeps the text.
template <class Visitor>
void ScanLines(std::FILE* file, Visitor& visitor)
{
    auto buffer = std::make_unique<char[]>(ChunkSize);
    for (;;) {
        std::size_t size = std::fread(buffer.get(), 1, ChunkSize, file);
        if (size == 0) return;
        const char* at = buffer.get();
        const char* end = at + size;
        const char* stop = static_cast<const char*>(std::memchr(at, EndOfText, size));
        if (stop != nullptr) end = stop;
        while (at < end) {
            const char* lineEnd = static_cast<const char*>(std::memchr(at, LineEnd, end - at));
            if (lineEnd == nullptr) {
                visitor.Bytes(std::string_view(at, end - at));
                break;
            }
            visitor.Bytes(std::string_view(at, lineEnd - at));
            visitor.LineEnd();
            at = lineEnd + 1;
        }
        if (stop != nullptr || size < ChunkSize) return;
    }
}

class EntryCollector {
public:
    void Bytes(std::string_view bytes) { current_.append(bytes); }
    void LineEnd()
    {
        if (!current_.empty() && current_.back() == CarriageReturn) current_.pop_back();
        entries_.push_back(std::move(current_));
        current_.clear();
    }
    std::vector<std::string> Finish()
    {
        // A last line without a line end is an entry; nothing after the final
        // LF is not.
        if (!current_.empty()) entries_.push_back(std::move(current_));
        return std::move(entries_);
    }

private:
    std::vector<std::string> entries_;
    std::string current_;
};

class EntryCounter {
public:
    void Bytes(std::string_view bytes) { open_ = open_ || !bytes.empty(); }
    void LineEnd()
    {
        ++count_;
        open_ = false;
    }
    std::int32_t Finish() const { return count_ + (open_ ? 1 : 0); }

private:
    std::int32_t count_ = 0;
    bool open_ = false;
};

}  // namespace

std::vector<std::string> ReadIpFile(const std::string& fileName)
{
    File file = OpenForReading(fileName);
    if (!file) {
        std::cout << "无法打开文件: " << fileName << std::endl;
        return {};
    }
    EntryCollector collector;
    ScanLines(file.get(), collector);
    return collector.Finish();
}

std::int32_t CountIpFileLines(const std::string& fileName)
{
    File file = OpenForReading(fileName);
    if (!file) return 0;
    EntryCounter counter;
    ScanLines(file.get(), counter);
    return counter.Finish();
}
