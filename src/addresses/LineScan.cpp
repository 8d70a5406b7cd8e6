#include "addresses/LineScan.h"

#include "addresses/LineEndScan.h"

namespace {

constexpr char EndOfText = '\x1A';  // Ctrl+Z: text mode ends the content here

}  // namespace

bool LineScan::Scan(const char* piece, std::size_t count, bool lookForNul) noexcept
{
    if (ended_) return false;
    if (count == 0) return true;
    // One look for the line ends, the 0x1A that ends the content and, until
    // one is found, a NUL.
    const bool nul = lookForNul && lineWithNul_ == 0;
    std::size_t ends = 0;
    std::size_t stop = CountLineEndsBefore(piece, count, EndOfText, nul ? '\0' : EndOfText, ends);
    if (nul && stop < count && piece[stop] == '\0') {
        lineWithNul_ = lineEnds_ + ends + 1;
        stop += 1 + CountLineEndsBefore(piece + stop + 1, count - stop - 1, EndOfText, EndOfText, ends);
    }
    if (stop < count) {
        count = stop;
        ended_ = true;
    }
    lineEnds_ += ends;
    if (count > 0) last_ = piece[count - 1];
    size_ += count;
    return !ended_;
}

void LineScan::Append(const LineScan& next) noexcept
{
    if (ended_) return;
    if (lineWithNul_ == 0 && next.lineWithNul_ != 0) lineWithNul_ = lineEnds_ + next.lineWithNul_;
    lineEnds_ += next.lineEnds_;
    if (next.size_ > 0) last_ = next.last_;
    size_ += next.size_;
    ended_ = next.ended_;
}
