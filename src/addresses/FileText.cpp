#include "addresses/FileText.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/AnsiText.h"

namespace {

using namespace std::string_view_literals;

constexpr std::size_t Utf16Chunk = 1 << 16;  // bytes of UTF-16 converted at a time
constexpr char16_t Replacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

std::size_t CopyOut(const std::string& from, std::size_t& at, char* out, std::size_t size)
{
    const std::size_t count = std::min(size, from.size() - at);
    std::memcpy(out, from.data() + at, count);
    at += count;
    return count;
}

}  // namespace

ByteOrderMark MarkOf(std::string_view head) noexcept
{
    if (head.starts_with("\xEF\xBB\xBF"sv)) return {ByteOrderMark::Utf8, 3};
    if (head.starts_with("\xFF\xFE"sv)) return {ByteOrderMark::Utf16LittleEndian, 2};
    if (head.starts_with("\xFE\xFF"sv)) return {ByteOrderMark::Utf16BigEndian, 2};
    return {};
}

FileText::FileText(ReadOnlyFile& file) : file_(file)
{
    char start[3];
    std::size_t got = 0;
    while (got < sizeof start) {
        const FileRead more = file_.Read(start + got, sizeof start - got);
        failure_ = more.failure;
        if (more.count == 0) break;
        got += more.count;
    }
    restAt_ = got;
    const std::string_view head(start, got);
    const ByteOrderMark mark = MarkOf(head);
    utf16_ = mark.encoding == ByteOrderMark::Utf16LittleEndian || mark.encoding == ByteOrderMark::Utf16BigEndian;
    bigEndian_ = mark.encoding == ByteOrderMark::Utf16BigEndian;
    raw_.assign(head.substr(mark.length));
}

std::size_t FileText::Read(char* out, std::size_t size)
{
    return utf16_ && !failure_.failed() && ConvertMoreUtf16() ? CopyOut(converted_, convertedAt_, out, size) : 0;
}

// Converts the next chunk unless converted text is still waiting. False when
// the whole file has been handed out.
bool FileText::ConvertMoreUtf16()
{
    while (convertedAt_ == converted_.size()) {
        if (ended_) return false;
        const std::size_t kept = raw_.size();
        raw_.resize(kept + Utf16Chunk);
        const FileRead got = file_.Read(raw_.data() + kept, Utf16Chunk);
        if (got.failure.failed()) {
            failure_ = got.failure;
            return false;
        }
        raw_.resize(kept + got.count);
        ended_ = got.count == 0;

        units_.clear();
        std::size_t used = 0;
        for (; used + 2 <= raw_.size(); used += 2) {
            const auto first = static_cast<unsigned char>(raw_[used]);
            const auto second = static_cast<unsigned char>(raw_[used + 1]);
            units_ += static_cast<char16_t>(bigEndian_ ? first << 8 | second : second << 8 | first);
        }
        // A pair split between two chunks is converted whole with the next
        // one: an ANSI code page that has such characters (UTF-8) needs both.
        if (!ended_ && !units_.empty() && IsHighSurrogate(units_.back())) {
            units_.pop_back();
            used -= 2;
        }
        if (ended_ && used < raw_.size()) {
            units_ += Replacement;
            used = raw_.size();
        }
        raw_.erase(0, used);
        converted_ = EncodeAnsi(units_);
        convertedAt_ = 0;
    }
    return true;
}
