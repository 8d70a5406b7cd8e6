#include "addresses/Utf16Read.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "addresses/AsciiUnits.h"
#include "platform/AnsiText.h"

namespace {

// Each read is this much at most: a buffer on the reading thread's stack.
constexpr std::size_t ReadChunk = std::size_t{1} << 16;
constexpr unsigned MostPieces = 8;

unsigned UnitAt(const unsigned char* bytes, std::size_t index, bool bigEndian)
{
    const unsigned first = bytes[2 * index], second = bytes[2 * index + 1];
    return bigEndian ? first << 8 | second : second << 8 | first;
}

bool IsHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// A piece's text goes to its slot of the stretch's text, as much as fits
// (its units' number: a unit is one byte or more), and the rest to a block
// of its own; the slots are put together after the pieces have ended.
struct Piece {
    std::uint64_t offset = 0;
    std::size_t count = 0;
    bool first = false;    // the stretch's first: no unit before it is its
    char* slot = nullptr;  // null: the text is scanned only
    std::size_t room = 0;
    std::size_t inSlot = 0;
    GrowingArray<char> rest;     // what did not fit in the slot
    GrowingArray<char> scratch;  // one read's text, scanned before it is put away
    LineScan scan;
    ReadFailure failure;
    bool outOfMemory = false;
    std::size_t left = 0;  // bytes at its end not converted (a high surrogate, an odd byte)

    std::size_t size() const { return inSlot + rest.size(); }
};

class PieceConverter {
public:
    PieceConverter(Piece& piece, bool bigEndian) : piece_(piece), bigEndian_(bigEndian) {}

    // Converts whole units; false when the content ended (a 0x1A).
    bool Emit(const unsigned char* bytes, std::size_t units)
    {
        GrowingArray<char>& text = piece_.scratch;
        text.Truncate(0);
        AppendAnsi(bytes, units, bigEndian_, text);
        const bool keep = piece_.slot != nullptr;
        const std::size_t scanned = piece_.scan.size();
        const bool going = piece_.scan.Scan(text.data(), text.size(), keep);
        if (keep) Put(text.data(), piece_.scan.size() - scanned);
        return going;
    }

private:
    void Put(const char* text, std::size_t size)
    {
        const std::size_t fits = std::min(size, piece_.room - piece_.inSlot);
        if (fits > 0) std::memcpy(piece_.slot + piece_.inSlot, text, fits);
        piece_.inSlot += fits;
        if (fits == size) return;
        piece_.rest.Reserve(size - fits);
        std::memcpy(piece_.rest.Spare(), text + fits, size - fits);
        piece_.rest.Commit(size - fits);
    }

    Piece& piece_;
    bool bigEndian_;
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

void ConvertPiece(const ReadOnlyFile& file, Piece& piece, bool bigEndian)
{
    // Room for a carried unit and an odd byte before the bytes of a read.
    if (piece.count == 0) return;
    unsigned char buffer[4 + ReadChunk];
    std::size_t held = 0;
    PieceConverter converter(piece, bigEndian);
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
    std::u16string run;
    std::size_t at = 0;
    while (at < units) {
        // A run of ASCII units: their low bytes.
        out.Reserve(units - at);
        const std::size_t ascii = NarrowAsciiUnits(bytes + 2 * at, units - at, bigEndian, out.Spare());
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
    // the rest. Each has a slot of the text for as many bytes as units.
    const unsigned used = static_cast<unsigned>(
        std::min<std::size_t>({std::max(1u, pieces), MostPieces, std::max<std::size_t>(1, count / 2)}));
    const std::size_t base = text != nullptr ? text->size() : 0;
    if (text != nullptr) text->Reserve(count / 2);
    std::size_t start = 0;
    for (unsigned i = 0; i < used; ++i) {
        const std::size_t end = i + 1 < used ? std::max(start, count / used * (i + 1) & ~std::size_t{1}) : count;
        parts[i].offset = offset + start;
        parts[i].count = end - start;
        parts[i].first = i == 0;
        if (text != nullptr) {
            parts[i].slot = text->data() + base + start / 2;
            parts[i].room = end / 2 - start / 2;
        }
        start = end;
    }
    threads.Run(used, [&](unsigned index, const ReadOnlyFile& file) {
        try {
            ConvertPiece(file, parts[index], bigEndian);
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
    if (text == nullptr) return total;

    // The pieces' texts one after another. When each slot holds its
    // piece's text exactly (a text of ASCII units, with no pair cut at a
    // piece's edge), they are in place already; otherwise each is moved to
    // where it goes within the text, so that no second block of the whole
    // stretch is made: first, from the last on, those that go further on
    // (or stay), then, from the first on, those that go back. Neither move
    // writes over a slot not yet moved: a piece's text ends where the next
    // one's goes, and the slots lie in the same order.
    std::size_t size = base;
    bool inPlace = true;
    for (unsigned i = 0; i < taken; ++i) {
        const Piece& piece = parts[i];
        inPlace = inPlace && piece.slot == text->data() + size && (piece.rest.empty() || i + 1 == taken);
        size += piece.size();
    }
    text->Reserve(size - text->size());
    if (inPlace) {
        const Piece& last = parts[taken - 1];
        const std::size_t end = static_cast<std::size_t>(last.slot - parts[0].slot) + base + last.inSlot;
        if (!last.rest.empty()) std::memcpy(text->data() + end, last.rest.data(), last.rest.size());
    } else {
        std::size_t goes[MostPieces];  // where each piece's text goes
        std::size_t at = base;
        for (unsigned i = 0; i < taken; ++i) {
            goes[i] = at;
            at += parts[i].size();
        }
        const auto slotAt = [&](unsigned i) { return base + static_cast<std::size_t>(parts[i].offset - offset) / 2; };
        const auto move = [&](unsigned i) {
            const Piece& piece = parts[i];
            char* const to = text->data() + goes[i];
            std::memmove(to, text->data() + slotAt(i), piece.inSlot);
            if (!piece.rest.empty()) std::memcpy(to + piece.inSlot, piece.rest.data(), piece.rest.size());
        };
        for (unsigned i = taken; i-- > 0;)
            if (goes[i] >= slotAt(i)) move(i);
        for (unsigned i = 0; i < taken; ++i)
            if (goes[i] < slotAt(i)) move(i);
    }
    text->Commit(size - text->size());
    return total;
}
