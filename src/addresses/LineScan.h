#pragma once
#include <cstddef>
#include <cstdint>

// What a look over an address file's text finds, piece by piece: how long
// its content is (a 0x1A ends it), how many lines end in it, on which line
// (from 1) its first NUL is, and its last byte. Scans of texts that follow
// one another add up in order, so that parts of one file scanned apart (and
// at once) give what one scan of the whole would.
class LineScan {
public:
    // Scans the next count bytes of the text, at piece; lookForNul false
    // leaves NULs unlooked for (a count needs none). False when they hold a
    // 0x1A: the content ends before it, and nothing after it counts.
    bool Scan(const char* piece, std::size_t count, bool lookForNul = true) noexcept;

    // Marks the content as ended here: the file ended before what was asked
    // for (a read that failed stops the scan too, and its reader says so:
    // the content is then not the file's).
    void End() noexcept { ended_ = true; }

    // Counts in the scan of the text that directly follows this one's;
    // nothing after an end counts.
    void Append(const LineScan& next) noexcept;

    std::size_t size() const noexcept { return size_; }
    bool ended() const noexcept { return ended_; }
    std::uint64_t LineEnds() const noexcept { return lineEnds_; }
    std::uint64_t LineWithNul() const noexcept { return lineWithNul_; }
    // The number of entries: the lines that end, and one more for bytes after
    // the last LF.
    std::uint64_t Entries() const noexcept { return lineEnds_ + (size_ > 0 && last_ != '\n' ? 1 : 0); }

private:
    std::size_t size_ = 0;
    std::uint64_t lineEnds_ = 0;
    std::uint64_t lineWithNul_ = 0;
    char last_ = '\0';
    bool ended_ = false;
};
