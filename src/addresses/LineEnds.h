#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "addresses/GrowingArray.h"

// The positions of a text's LF bytes, in increasing order, in 4 bytes each:
// the low 32 bits of every position, and a short list of the indices where the
// high bits step up, one for each 4 GiB of text that holds a line end.
class LineEnds {
public:
    std::size_t size() const noexcept { return low_.size(); }
    bool empty() const noexcept { return low_.empty(); }

    // For appending positions above every one before, all in the same 4 GiB
    // as `first`: room for `count` of them (their low 32 bits), which Commit
    // then counts in. Throws std::bad_alloc when memory runs out.
    std::uint32_t* Room(std::uint64_t first, std::size_t count)
    {
        const auto high = static_cast<std::uint32_t>(first >> 32);
        if (high != high_) StepUp(high);
        low_.Reserve(count);
        return low_.Spare();
    }
    void Commit(std::size_t count) noexcept { low_.Commit(count); }

    std::uint64_t operator[](std::size_t index) const noexcept
    {
        const std::uint64_t low = low_[index];
        return steps_.empty() ? low : (std::uint64_t{HighBitsAt(index)} << 32) | low;
    }

    // How many of the positions are below position.
    std::size_t CountBelow(std::uint64_t position) const noexcept;

private:
    struct Step {
        std::size_t first;   // the index of the first position with these high bits
        std::uint32_t high;
    };

    void StepUp(std::uint32_t high);
    std::uint32_t HighBitsAt(std::size_t index) const noexcept;

    GrowingArray<std::uint32_t> low_;
    std::vector<Step> steps_;
    std::uint32_t high_ = 0;
};
