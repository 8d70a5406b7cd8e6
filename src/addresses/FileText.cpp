#include "addresses/FileText.h"

#include <string_view>

namespace {

using namespace std::string_view_literals;

}  // namespace

ByteOrderMark MarkOf(std::string_view head) noexcept
{
    if (head.starts_with("\xEF\xBB\xBF"sv)) return {ByteOrderMark::Utf8, 3};
    if (head.starts_with("\xFF\xFE"sv)) return {ByteOrderMark::Utf16LittleEndian, 2};
    if (head.starts_with("\xFE\xFF"sv)) return {ByteOrderMark::Utf16BigEndian, 2};
    return {};
}

FileText::FileText(ReadOnlyFile& file)
{
    char start[3];
    std::size_t got = 0;
    while (got < sizeof start) {
        const FileRead more = file.Read(start + got, sizeof start - got);
        failure_ = more.failure;
        if (more.count == 0) break;
        got += more.count;
    }
    restAt_ = got;
    const std::string_view head(start, got);
    const ByteOrderMark mark = MarkOf(head);
    utf16_ = mark.encoding == ByteOrderMark::Utf16LittleEndian || mark.encoding == ByteOrderMark::Utf16BigEndian;
    bigEndian_ = mark.encoding == ByteOrderMark::Utf16BigEndian;
    unitsAt_ = mark.length;
    if (!utf16_) raw_.assign(head.substr(mark.length));
}
