/*
 * Rebuilds 64-bit positions from 32-bit halves: StepUp records where the high half changes, and
 * HighBitsAt finds it again for the indexing that CountBelow searches with.
 */
#include "addresses/LineEnds.h"

#include <algorithm>
#include <iterator>

void LineEnds::StepUp(std::uint32_t high)
{
    // Runs before the new positions are committed, so size() is the first one's index.
    steps_.push_back({low_.size(), high});
    high_ = high;
}

std::uint32_t LineEnds::HighBitsAt(std::size_t index) const noexcept
{
    // The last step at or before index; before the first step the high bits are 0.
    const auto after = std::upper_bound(steps_.begin(), steps_.end(), index,
                                        [](std::size_t at, const Step& step) { return at < step.first; });
    return after == steps_.begin() ? 0 : std::prev(after)->high;
}

std::size_t LineEnds::CountBelow(std::uint64_t position) const noexcept
{
    // For positions 3, 9 and 12, asking for 9 gives 1.
    std::size_t low = 0, high = size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if ((*this)[middle] < position)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
