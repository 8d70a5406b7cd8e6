#pragma once
#include <cstddef>
#include <cstdint>

#include "addresses/LineScan.h"
#include "addresses/ReadThreads.h"
#include "platform/File.h"

// Reading a stretch of a large file in pieces at once: each piece is read
// and scanned by a thread of its own while it is still in that processor's
// cache, so that the copy out of the system's cache, the first touch of the
// memory it goes to and the scan are shared out over the processors. The
// pieces' scans add up to what one scan of the stretch would give.

// How many threads a stretch of `count` bytes is read with, into memory
// that keeps the text (keepsText) or only to count it: one for a small
// stretch, more (as many as there are processors, up to a few) for a large
// one, a count's sooner than a read's.
unsigned ThreadsFor(std::size_t count, bool keepsText) noexcept;

// What reading a stretch gave: its scan, or the failure of a read.
struct StretchRead {
    LineScan scan;
    ReadFailure failure;  // the first in file order; none after the content's end counts
};

// Reads file[offset, offset + count) into out (room for count bytes) and
// scans it, in `pieces` pieces at once on threads' threads. When out is
// null, each thread reads through a small buffer of its own and the stretch
// is only counted: no NUL is looked for and no memory is needed. The scan
// ends early where a 0x1A is, or where the file ends (it may have shrunk
// meanwhile); bytes of out past its size are then unspecified. A read that
// fails before the content's end is the stretch's failure, whichever thread
// met it: the scan then says nothing of the file. Pieces beyond the threads
// there are are read by the calling thread. Never throws.
StretchRead ReadAndScan(ReadThreads& threads, std::uint64_t offset, std::size_t count, char* out,
                        unsigned pieces) noexcept;

// The same with threads of its own, started for this stretch alone.
StretchRead ReadAndScan(const ReadOnlyFile& file, std::uint64_t offset, std::size_t count, char* out,
                        unsigned threads) noexcept;
