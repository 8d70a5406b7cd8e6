#include "addresses/PieceRead.h"

#include <algorithm>
#include <cstdint>
#include <thread>

namespace {

// Each read is this much at most, so that what it brings is still in the
// cache for the scan.
constexpr std::size_t ReadChunk = std::size_t{1} << 18;
constexpr std::size_t CountChunk = std::size_t{1} << 16;
constexpr std::size_t HugePage = std::size_t{2} << 20;
// A piece is at least this much: below it, starting a thread costs more
// than it saves. The text read is walked again by one thread, and the more
// processors' caches it was spread over, the more those later walks cost:
// with 8 MiB pieces at least, a 1M-line file was read by 2 threads; since
// the banner's read is the file's only one, 4 MiB (5 threads there) waits
// less, and the add of 1,000 addresses a rule still spends under 10% of the
// calls' CPU of its own (+8.2% against +5.5%, one run on a loaded machine).
constexpr std::size_t SmallestCountPiece = std::size_t{4} << 20;
constexpr std::size_t SmallestReadPiece = std::size_t{4} << 20;
// Beyond this many threads the memory's bandwidth, not the processors, is
// what a read waits for.
constexpr unsigned MostThreads = 8;

struct Piece {
    std::uint64_t offset = 0;
    std::size_t count = 0;
    char* out = nullptr;
    LineScan scan;
    ReadFailure failure;
};

void ReadPiece(const ReadOnlyFile& file, Piece& piece) noexcept
{
    char scratch[CountChunk];
    std::size_t done = 0;
    while (done < piece.count) {
        char* const into = piece.out != nullptr ? piece.out + done : scratch;
        const std::size_t most = piece.out != nullptr ? ReadChunk : CountChunk;
        const FileRead got = file.ReadAt(piece.offset + done, into, std::min(most, piece.count - done));
        // A failed read is no end of the file: the piece says it failed.
        piece.failure = got.failure;
        if (got.failure.failed() || got.count == 0) {
            piece.scan.End();
            return;
        }
        if (!piece.scan.Scan(into, got.count, piece.out != nullptr)) return;
        done += got.count;
    }
}

}  // namespace

unsigned ThreadsFor(std::size_t count, bool keepsText) noexcept
{
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t smallest = keepsText ? SmallestReadPiece : SmallestCountPiece;
    const std::size_t pieces = std::max<std::size_t>(1, count / smallest);
    return static_cast<unsigned>(std::min<std::size_t>({processors, MostThreads, pieces}));
}

StretchRead ReadAndScan(ReadThreads& threads, std::uint64_t offset, std::size_t count, char* out,
                        unsigned pieces) noexcept
{
    Piece parts[MostThreads];
    const unsigned used = std::min(std::max(1u, pieces), MostThreads);
    // Each piece but the first starts on a 2 MiB boundary of out (on a
    // 64 KiB one when only counting), so that no two threads touch one huge
    // page; the last piece takes the rest.
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(out);
    const std::size_t edge = out != nullptr ? HugePage : CountChunk;
    std::size_t start = 0;
    for (unsigned i = 0; i < used; ++i) {
        std::size_t end = count;
        if (i + 1 < used) {
            const std::size_t even = count / used * (i + 1);
            end = ((base + even + edge - 1) & ~(std::uintptr_t{edge} - 1)) - base;
            end = std::min(std::max(end, start), count);
        }
        parts[i].offset = offset + start;
        parts[i].count = end - start;
        parts[i].out = out != nullptr ? out + start : nullptr;
        start = end;
    }
    threads.Run(used, [&parts](unsigned index, const ReadOnlyFile& file) { ReadPiece(file, parts[index]); });

    // Pieces are taken in file order: a failure in a piece after the
    // content's end (a 0x1A) does not matter, one before it is the result.
    StretchRead total;
    for (unsigned i = 0; i < used && !total.scan.ended(); ++i) {
        if (parts[i].failure.failed()) {
            total.failure = parts[i].failure;
            break;
        }
        total.scan.Append(parts[i].scan);
    }
    return total;
}

StretchRead ReadAndScan(const ReadOnlyFile& file, std::uint64_t offset, std::size_t count, char* out,
                        unsigned threads) noexcept
{
    ReadThreads own(file, std::min(std::max(1u, threads), MostThreads));
    return ReadAndScan(own, offset, count, out, threads);
}
