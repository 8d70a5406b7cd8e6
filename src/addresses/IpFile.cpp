#include "addresses/IpFile.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "addresses/FileText.h"
#include "addresses/LineScan.h"
#include "addresses/PieceRead.h"
#include "addresses/ReadThreads.h"
#include "addresses/Utf16Read.h"
#include "platform/AnsiText.h"
#include "console/ShownText.h"
#include "platform/File.h"

namespace {

constexpr char LineEnd = '\n';

// A count looks this far past the end of a file that may have grown.
constexpr std::size_t CountProbe = 1 << 16;

// Memory for the text is reserved for the file's size at the start, up to
// this much: reserved memory costs address space (and commit charge on
// Windows) even while untouched. A larger file, or one that grows while it is
// read, gets more as its content comes (never more at once than has been read
// so far), so that a huge sparse file that a 0x1A ends early needs little.
// It is what the banner keeps: such a file is read in one stretch, its
// threads sharing it out once.
constexpr std::uint64_t ReserveUpTo = KeptUpTo;

// How much of a plain file to read next, from `at` on, with `done` bytes of
// text read already: the rest of the file as its size stands, within the
// limits above; at its end, `probe` bytes, to see whether it has grown.
std::size_t NextStretch(const ReadOnlyFile& file, std::uint64_t at, std::size_t done, std::size_t probe)
{
    const std::uint64_t size = file.Size();
    if (size <= at) return probe;
    const std::uint64_t most = std::max<std::uint64_t>(ReserveUpTo, done);
    return static_cast<std::size_t>(std::min(size - at, most));
}

// How many threads one read of the file shares out: as many as its largest
// stretch is read with. A UTF-16 file's pieces are a count's size even when
// its text is kept: converting is more work a byte than reading.
unsigned ThreadsForFile(const ReadOnlyFile& file, const FileText& text, bool keepsText)
{
    const std::uint64_t size = file.Size();
    const auto most = static_cast<std::size_t>(std::min<std::uint64_t>(size, std::numeric_limits<std::size_t>::max()));
    return ThreadsFor(most, keepsText && text.Plain());
}

// A plain file's text read into memory, straight into one buffer, a stretch
// at a time; no entries, and failure set, when a read fails.
AddressList ReadPlainText(ReadThreads& threads, const ReadOnlyFile& file, const FileText& text, ReadFailure& failure)
{
    GrowingArray<char> buffer;
    LineScan scan;
    if (const std::string_view head = text.Head(); !head.empty()) {
        buffer.Reserve(head.size());
        std::memcpy(buffer.Spare(), head.data(), head.size());
        scan.Scan(buffer.Spare(), head.size());
        buffer.Commit(scan.size());
    }
    std::uint64_t at = text.RestAt();
    while (!scan.ended()) {
        // Whatever room is left serves to see whether the file has grown.
        const std::size_t stretch = NextStretch(file, at, buffer.size(), std::max<std::size_t>(buffer.Room(), 1));
        // Growing, a byte beyond the stretch, so that the probe at the file's
        // end finds room: growing the full buffer by one doubled it, which on
        // Windows copies the text into a new block (twice the file then).
        buffer.Reserve(stretch <= buffer.Room() ? stretch : stretch + 1);
        const StretchRead part = ReadAndScan(threads, at, stretch, buffer.Spare(), ThreadsFor(stretch, true));
        if (part.failure.failed()) {
            failure = part.failure;
            return AddressList();
        }
        buffer.Commit(part.scan.size());
        at += part.scan.size();
        scan.Append(part.scan);
    }
    return AddressList(std::move(buffer), scan.LineEnds(), scan.LineWithNul());
}

// A UTF-16 file's text, converted as it is read, into buffer when it is not
// null (else only scanned), a stretch at a time; false, and failure set, when
// a read fails.
bool ReadUtf16Text(ReadThreads& threads, const ReadOnlyFile& file, const FileText& text, GrowingArray<char>* buffer,
                   LineScan& scan, ReadFailure& failure)
{
    std::uint64_t at = text.UnitsAt();
    std::uint64_t done = 0;
    while (!scan.ended()) {
        // A few bytes past the size as it stands, so that the read meets the
        // file's end and converts what is left there (an odd byte, a lone
        // high surrogate) as its end; and so that each stretch that does not
        // end converts a unit at least.
        const std::size_t stretch = NextStretch(file, at, static_cast<std::size_t>(done), CountProbe) + 4;
        const Utf16Stretch part = ReadUtf16(threads, at, stretch, text.BigEndian(), buffer, ThreadsFor(stretch, false));
        if (part.failure.failed()) {
            failure = part.failure;
            return false;
        }
        at += part.used;
        done += part.used;
        scan.Append(part.scan);
    }
    return true;
}

AddressList ReadConvertedText(ReadThreads& threads, const ReadOnlyFile& file, const FileText& text,
                              ReadFailure& failure)
{
    GrowingArray<char> buffer;
    LineScan scan;
    if (!ReadUtf16Text(threads, file, text, &buffer, scan, failure)) return AddressList();
    return AddressList(std::move(buffer), scan.LineEnds(), scan.LineWithNul());
}

AddressList ReadText(ReadOnlyFile& file, const FileText& text, ReadFailure& failure)
{
    if (text.Failure().failed()) {
        failure = text.Failure();
        return AddressList();
    }
    ReadThreads threads(file, ThreadsForFile(file, text, true));
    return text.Plain() ? ReadPlainText(threads, file, text, failure) : ReadConvertedText(threads, file, text, failure);
}

AddressList ReadText(ReadOnlyFile& file, ReadFailure& failure)
{
    const FileText text(file);
    return ReadText(file, text, failure);
}

// Whether the banner keeps the text of a file of that size: the text of a
// UTF-16 file of addresses is half its size.
bool BannerKeeps(const FileText& text, std::uint64_t size)
{
    return (text.Plain() ? size : size / 2) <= KeptUpTo;
}

// The entries of a plain file counted, a stretch at a time.
std::uint64_t CountPlainText(ReadThreads& threads, const ReadOnlyFile& file, const FileText& text,
                             ReadFailure& failure)
{
    LineScan scan;
    scan.Scan(text.Head().data(), text.Head().size(), false);
    std::uint64_t at = text.RestAt();
    while (!scan.ended()) {
        const std::size_t stretch = NextStretch(file, at, scan.size(), CountProbe);
        const StretchRead part = ReadAndScan(threads, at, stretch, nullptr, ThreadsFor(stretch, false));
        if (part.failure.failed()) {
            failure = part.failure;
            return 0;
        }
        at += part.scan.size();
        scan.Append(part.scan);
    }
    return scan.Entries();
}

// The entries of a UTF-16 file counted, converted as they are read.
std::uint64_t CountConvertedText(ReadThreads& threads, const ReadOnlyFile& file, const FileText& text,
                                 ReadFailure& failure)
{
    LineScan scan;
    return ReadUtf16Text(threads, file, text, nullptr, scan, failure) ? scan.Entries() : 0;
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

// Why the file's text cannot be taken as its content: a read failed, or the
// file was written to meanwhile. The size and the last write time are
// compared before the first read and after the last: on Windows no writer
// can open the file while it is held, elsewhere nothing keeps one out.
std::string ReasonOf(const ReadFailure& failure)
{
    if (const wchar_t* reason = ReasonText(failure.reason)) return EncodeCodePage936(reason);
    return "错误代码 " + std::to_string(failure.systemError);
}

std::string ReadProblem(const ReadOnlyFile& file, const FileStamp& before, const ReadFailure& failure)
{
    if (failure.failed()) return ReasonOf(failure);
    if (before.failure.failed()) return ReasonOf(before.failure);
    const FileStamp after = file.Stamp();
    if (after.failure.failed()) return ReasonOf(after.failure);
    return after.SameAs(before) ? std::string() : std::string("文件在读取时被更改");
}

std::string CannotReadLine(const std::filesystem::path& fileName, const std::string& reason)
{
    return "读取文件失败: " + ShownFileName(fileName) + "；原因: " + reason;
}

// "位置: <full path>；原因: <reason>", the path shown as outside text is. A file
// held open by another program would otherwise look like a missing one.
// Where ReadIpFile's lines go: the standard streams, or, given lines, that
// string (wide text as code page 936).
struct FileLineSink {
    std::string* lines;
    void Narrow(const std::string& line) const
    {
        if (lines == nullptr) std::cout << line << std::endl;
        else *lines += line + '\n';
    }
    void Wide(const std::wstring& line) const
    {
        if (lines == nullptr) std::wcout << line << std::endl;
        else *lines += EncodeCodePage936(line) + '\n';
    }
};

void WriteWhereAndWhy(const std::filesystem::path& fileName, const ReadOnlyFile& file, const FileLineSink& sink)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(fileName, error);
    if (error) full = fileName;
    std::wstring line = L"位置: " + ShownText(FileNameText(full)) + L"；原因: ";
    if (const wchar_t* reason = ReasonText(file.Failure()))
        line += reason;
    else
        line += L"错误代码 " + std::to_wstring(file.SystemError());
    sink.Wide(line);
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
    scan.Scan(buffer.data(), text.size());
    buffer.Commit(scan.size());
    return AddressList(std::move(buffer), scan.LineEnds(), scan.LineWithNul());
}

std::string ShownFileName(const std::filesystem::path& fileName)
{
    return EncodeCodePage936(FileNameText(fileName));
}

AddressList ReadIpFile(const std::filesystem::path& fileName, std::string* lines, KeptIpFile* kept)
{
    const FileLineSink sink{lines};
    ReadOnlyFile file(fileName);
    if (kept != nullptr) {
        if (file.IsOpen() && kept->Holds() && kept->name_ == fileName && kept->stamp_.SameFileAs(file.Stamp())) {
            AddressList addresses = std::move(*kept->list_);
            kept->Drop();
            return addresses;
        }
        // Never two texts at once.
        kept->Drop();
    }
    if (!file.IsOpen()) {
        sink.Narrow("无法打开文件: " + ShownFileName(fileName));
        WriteWhereAndWhy(fileName, file, sink);
        return AddressList(IpFileStatus::CannotOpen);
    }
    try {
        const FileStamp before = file.Stamp();
        ReadFailure failure;
        AddressList addresses = ReadText(file, failure);
        const std::string problem = ReadProblem(file, before, failure);
        if (problem.empty()) return addresses;
        addresses = AddressList();
        sink.Narrow(CannotReadLine(fileName, problem));
        return AddressList(IpFileStatus::CannotRead);
    } catch (const std::bad_alloc&) {
        // Everything read so far is freed by now: the line can be written.
    }
    sink.Narrow("内存不足，无法读取文件: " + ShownFileName(fileName));
    return AddressList(IpFileStatus::OutOfMemory);
}

IpFileCount CountIpFileLines(const std::filesystem::path& fileName)
{
    ReadOnlyFile file(fileName);
    if (!file.IsOpen()) return {};
    IpFileCount count;
    try {
        const FileStamp before = file.Stamp();
        ReadFailure failure;
        FileText text(file);
        if (text.Failure().failed())
            failure = text.Failure();
        else {
            ReadThreads threads(file, ThreadsForFile(file, text, false));
            count.lines = text.Plain() ? CountPlainText(threads, file, text, failure)
                                       : CountConvertedText(threads, file, text, failure);
        }
        if (std::string problem = ReadProblem(file, before, failure); !problem.empty())
            count = {0, CannotReadLine(fileName, problem)};
    } catch (const std::bad_alloc&) {
        // Only converting a UTF-16 file takes memory, a read's worth a
        // thread: the count so far is not the file's.
        count = {0, "内存不足，无法读取文件: " + ShownFileName(fileName)};
    }
    return count;
}

IpFileCount CountIpFileLines(const std::filesystem::path& fileName, KeptIpFile& kept)
{
    kept.Drop();
    {
        ReadOnlyFile file(fileName);
        if (!file.IsOpen()) return {};
        const FileStamp before = file.Stamp();
        const FileText text(file);
        if (!before.failure.failed() && BannerKeeps(text, before.size)) {
            try {
                ReadFailure failure;
                AddressList addresses = ReadText(file, text, failure);
                if (std::string problem = ReadProblem(file, before, failure); !problem.empty())
                    return {0, CannotReadLine(fileName, problem)};
                const FileStamp after = file.Stamp();
                const IpFileCount count{addresses.size(), {}};
                kept.name_ = fileName;
                kept.stamp_ = after;
                kept.list_.emplace(std::move(addresses));
                return count;
            } catch (const std::bad_alloc&) {
                // Counted below, which needs no memory for the text.
                kept.Drop();
            }
        }
    }
    return CountIpFileLines(fileName);
}
