#include "addresses/LineScan.h"

#include <cstring>

#include "addresses/LineEndScan.h"

namespace {

constexpr char EndOfText = '\x1A';  // Ctrl+Z: text mode ends the content here

}  // namespace

bool LineScan::Scan(const char* piece, std::size_t count, bool lookForNul) noexcept
{
    if (ended_) return false;
    if (count == 0) return true;
    if (const void* stop = std::memchr(piece, EndOfText, count)) {
        count = static_cast<std::size_t>(static_cast<const char*>(stop) - piece);
        ended_ = true;
    }
    if (lookForNul && lineWithNul_ == 0) {
        if (const void* nul = std::memchr(piece, '\0', count)) {
            const auto before = static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
            lineWithNul_ = lineEnds_ + CountLineEnds(piece, before) + 1;
        }
    }
    lineEnds_ += CountLineEnds(piece, count);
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
