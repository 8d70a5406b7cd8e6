#pragma once
#include <cstddef>
#include <cstdint>

#include "addresses/GrowingArray.h"
#include "addresses/LineScan.h"
#include "addresses/ReadThreads.h"
#include "platform/File.h"

// Reading a stretch of a UTF-16 file in pieces at once, each piece read and
// converted to the ANSI code page by a thread of its own, so that the text
// is converted once, as it is read. A unit below 0x80 is its byte; a run of
// other units goes through the platform's conversion (EncodeAnsi) whole, so
// the text is what converting the whole file in one call would give: a
// surrogate pair is never cut in two, wherever a piece or a read ends.

// What reading a stretch gave.
struct Utf16Stretch {
    LineScan scan;        // of the converted text
    ReadFailure failure;  // the first in file order; none after the content's end counts
    // The stretch's bytes converted, when the scan has not ended: a last
    // high surrogate (its pair may follow) and an odd byte are left for the
    // stretch after it.
    std::uint64_t used = 0;
};

// Reads file[offset, offset + count) as UTF-16 units (offset where a unit
// starts; bigEndian its byte order) in `pieces` pieces at once and appends
// the converted text to *text, or, when text is null, only scans it (no NUL
// is looked for). Where the file ends within the stretch, what is left is
// converted as the file's end: a lone high surrogate as itself, an odd last
// byte as U+FFFD (which code page 936 shows as '?'). The scan ends at a 0x1A
// of the converted text, or where the file ends; bytes of *text after the
// content are not kept. Throws std::bad_alloc when memory runs out (the
// threads have ended by then, and *text holds what it held before or more).
Utf16Stretch ReadUtf16(ReadThreads& threads, std::uint64_t offset, std::size_t count, bool bigEndian,
                       GrowingArray<char>* text, unsigned pieces);

// Appends the ANSI text of `units` whole UTF-16 units at bytes (bigEndian
// their byte order) to out. Throws std::bad_alloc when memory runs out.
void AppendAnsi(const unsigned char* bytes, std::size_t units, bool bigEndian, GrowingArray<char>& out);
