#include "addresses/Utf16Read.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/AnsiText.h"

namespace {

// Each read is this much at most: a buffer on the reading thread's stack.
constexpr std::size_t ReadChunk = std::size_t{1} << 16;
constexpr unsigned MostPieces = 8;
constexpr unsigned UnitsAtOnce = 8;  // the ASCII fast path looks at this many units at a time

unsigned UnitAt(const unsigned char* bytes, std::size_t index, bool bigEndian)
{
    const unsigned first = bytes[2 * index], second = bytes[2 * index + 1];
    return bigEndian ? first << 8 | second : second << 8 | first;
}

bool IsHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Whether the UnitsAtOnce units at bytes are all below 0x80.
bool AsciiUnits(const unsigned char* bytes, unsigned lowAt)
{
    unsigned bits = 0;
    for (unsigned at = 0; at < 2 * UnitsAtOnce; at += 2) bits |= (bytes[at + lowAt] & 0x80u) | bytes[at + 1 - lowAt];
    return bits == 0;
}

struct Piece {
    std::uint64_t offset = 0;
    std::size_t count = 0;
    bool first = false;               // the stretch's first: no unit before it is its
    GrowingArray<char>* out = nullptr;  // where its text goes; null: scanned only
    GrowingArray<char> own;           // the text of a piece after the first, or a count's scratch
    LineScan scan;
    ReadFailure failure;
    bool outOfMemory = false;
    std::size_t left = 0;  // bytes at its end not converted (a high surrogate, an odd byte)
};

class PieceConverter {
public:
    PieceConverter(Piece& piece, bool bigEndian, bool keep) : piece_(piece), bigEndian_(bigEndian), keep_(keep) {}

    // Converts held whole units of buffer; false when the content ended (a 0x1A).
    bool Emit(const unsigned char* bytes, std::size_t units)
    {
        GrowingArray<char>& text = Text();
        if (!keep_) text.Truncate(0);
        const std::size_t before = text.size();
        AppendAnsi(bytes, units, bigEndian_, text);
        const std::size_t made = text.size() - before;
        const std::size_t scanned = piece_.scan.size();
        const bool going = piece_.scan.Scan(text.data() + before, made, keep_);
        if (!going) text.Truncate(before + (piece_.scan.size() - scanned));
        return going;
    }

    GrowingArray<char>& Text() { return piece_.out != nullptr ? *piece_.out : piece_.own; }

private:
    Piece& piece_;
    bool bigEndian_;
    bool keep_;
};

// Reads up to size bytes at offset, through short reads, until the file ends.
FileRead ReadFully(const ReadOnlyFile& file, std::uint64_t offset, unsigned char* into, std::size_t size)
{
    FileRead total;
    while (total.count < size) {
        const FileRead got = file.ReadAt(offset + total.count, reinterpret_cast<char*>(into) + total.count,
                                         size - total.count);
        if (got.failure.failed()) return got;
        if (got.count == 0) break;
        total.count += got.count;
    }
    return total;
}

void ConvertPiece(const ReadOnlyFile& file, Piece& piece, bool bigEndian, bool keep)
{
    // Room for a carried unit and an odd byte before the bytes of a read.
    if (piece.count == 0) return;
    unsigned char buffer[4 + ReadChunk];
    std::size_t held = 0;
    PieceConverter converter(piece, bigEndian, keep);
    if (!piece.first) {
        // A high surrogate just before the piece was left by the piece before
        // it, for this one to convert with the unit after it.
        const FileRead before = ReadFully(file, piece.offset - 2, buffer, 2);
        piece.failure = before.failure;
        if (before.failure.failed() || before.count < 2) {
            piece.scan.End();
            return;
        }
        if (IsHighSurrogate(UnitAt(buffer, 0, bigEndian))) held = 2;
    }
    const std::uint64_t end = piece.offset + piece.count;
    for (std::uint64_t at = piece.offset; at < end;) {
        const FileRead got = file.ReadAt(at, reinterpret_cast<char*>(buffer) + held,
                                         static_cast<std::size_t>(std::min<std::uint64_t>(ReadChunk, end - at)));
        // A failed read is no end of the file: the piece says it failed.
        piece.failure = got.failure;
        if (got.failure.failed()) {
            piece.scan.End();
            return;
        }
        if (got.count == 0) {
            // The file ends here: what is held is its last text.
            const std::size_t units = held / 2;
            if (converter.Emit(buffer, units) && held % 2 != 0) {
                const unsigned char replacement[2] = {static_cast<unsigned char>(bigEndian ? 0xFF : 0xFD),
                                                      static_cast<unsigned char>(bigEndian ? 0xFD : 0xFF)};
                converter.Emit(replacement, 1);
            }
            piece.scan.End();
            return;
        }
        at += got.count;
        held += got.count;
        std::size_t units = held / 2;
        if (units > 0 && IsHighSurrogate(UnitAt(buffer, units - 1, bigEndian))) --units;
        if (!converter.Emit(buffer, units)) return;
        const std::size_t rest = held - 2 * units;
        std::memmove(buffer, buffer + 2 * units, rest);
        held = rest;
    }
    piece.left = held;
}

}  // namespace

void AppendAnsi(const unsigned char* bytes, std::size_t units, bool bigEndian, GrowingArray<char>& out)
{
    const unsigned lowAt = bigEndian ? 1 : 0;
    std::u16string run;
    std::size_t at = 0;
    while (at < units) {
        // A run of ASCII units: their low bytes.
        out.Reserve(units - at);
        char* const into = out.Spare();
        std::size_t ascii = 0;
        while (at + ascii + UnitsAtOnce <= units && AsciiUnits(bytes + 2 * (at + ascii), lowAt)) {
            for (unsigned i = 0; i < UnitsAtOnce; ++i)
                into[ascii + i] = static_cast<char>(bytes[2 * (at + ascii + i) + lowAt]);
            ascii += UnitsAtOnce;
        }
        while (at + ascii < units && UnitAt(bytes, at + ascii, bigEndian) < 0x80) {
            into[ascii] = static_cast<char>(bytes[2 * (at + ascii) + lowAt]);
            ++ascii;
        }
        out.Commit(ascii);
        at += ascii;
        // A run of other units, converted whole: it ends before an ASCII
        // unit, never inside a surrogate pair.
        run.clear();
        for (; at < units; ++at) {
            const unsigned unit = UnitAt(bytes, at, bigEndian);
            if (unit < 0x80) break;
            run += static_cast<char16_t>(unit);
        }
        if (!run.empty()) {
            const std::string converted = EncodeAnsi(run);
            out.Reserve(converted.size());
            std::memcpy(out.Spare(), converted.data(), converted.size());
            out.Commit(converted.size());
        }
    }
}

Utf16Stretch ReadUtf16(ReadThreads& threads, std::uint64_t offset, std::size_t count, bool bigEndian,
                       GrowingArray<char>* text, unsigned pieces)
{
    Piece parts[MostPieces];
    // Pieces start where units do, each with one at least; the last takes
    // the rest.
    const unsigned used = static_cast<unsigned>(
        std::min<std::size_t>({std::max(1u, pieces), MostPieces, std::max<std::size_t>(1, count / 2)}));
    std::size_t start = 0;
    for (unsigned i = 0; i < used; ++i) {
        const std::size_t end = i + 1 < used ? std::max(start, count / used * (i + 1) & ~std::size_t{1}) : count;
        parts[i].offset = offset + start;
        parts[i].count = end - start;
        parts[i].first = i == 0;
        parts[i].out = i == 0 && text != nullptr ? text : nullptr;
        start = end;
    }
    const bool keep = text != nullptr;
    threads.Run(used, [&](unsigned index, const ReadOnlyFile& file) {
        try {
            ConvertPiece(file, parts[index], bigEndian, keep);
        } catch (const std::bad_alloc&) {
            parts[index].outOfMemory = true;
            parts[index].scan.End();
        }
    });

    // Pieces are taken in file order, up to the content's end.
    Utf16Stretch total;
    unsigned taken = 0;
    for (; taken < used && !total.scan.ended(); ++taken) {
        if (parts[taken].failure.failed()) {
            total.failure = parts[taken].failure;
            return total;
        }
        if (parts[taken].outOfMemory) throw std::bad_alloc();
        total.scan.Append(parts[taken].scan);
    }
    if (!total.scan.ended()) total.used = count - parts[used - 1].left;
    if (text == nullptr || taken < 2) return total;

    // The later pieces' texts after the first's, each copied by a thread.
    std::size_t at[MostPieces] = {};
    std::size_t size = text->size();
    for (unsigned i = 1; i < taken; ++i) {
        at[i] = size;
        size += parts[i].own.size();
    }
    text->Reserve(size - text->size());
    char* const into = text->data();
    threads.Run(taken - 1, [&](unsigned index, const ReadOnlyFile&) {
        const Piece& piece = parts[index + 1];
        if (!piece.own.empty()) std::memcpy(into + at[index + 1], piece.own.data(), piece.own.size());
    });
    text->Commit(size - text->size());
    return total;
}
