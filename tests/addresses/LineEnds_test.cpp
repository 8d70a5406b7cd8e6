// Line end positions in 4 bytes each, also beyond 4 GiB of text (where no
// test can afford the text itself).
#include "addresses/LineEnds.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint64_t FourGiB = std::uint64_t{1} << 32;

void Append(LineEnds& ends, std::uint64_t position)
{
    *ends.Room(position, 1) = static_cast<std::uint32_t>(position);
    ends.Commit(1);
}

TEST(LineEnds, PositionsBeyondFourGiBKeepTheirHighBits)
{
    // Two positions in the first 4 GiB, one just past it, a jump over a whole
    // 4 GiB without any line end, and two more in the same 4 GiB.
    const std::vector<std::uint64_t> positions = {
        5, FourGiB - 1, FourGiB + 3, 3 * FourGiB + 7, 3 * FourGiB + 8, 3 * FourGiB + FourGiB - 1};
    LineEnds ends;
    for (std::uint64_t position : positions) Append(ends, position);
    ASSERT_EQ(ends.size(), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(ends[i], positions[i]) << i;

    EXPECT_EQ(ends.CountBelow(0), 0u);
    EXPECT_EQ(ends.CountBelow(6), 1u);
    EXPECT_EQ(ends.CountBelow(FourGiB + 3), 2u);
    EXPECT_EQ(ends.CountBelow(FourGiB + 4), 3u);
    EXPECT_EQ(ends.CountBelow(2 * FourGiB), 3u);
    EXPECT_EQ(ends.CountBelow(3 * FourGiB + 8), 4u);
    EXPECT_EQ(ends.CountBelow(5 * FourGiB), positions.size());
}

TEST(LineEnds, ManyPositionsWithinFourGiB)
{
    LineEnds ends;
    for (std::uint64_t i = 0; i < 100000; ++i) Append(ends, i * 40000 + 1);
    ASSERT_EQ(ends.size(), 100000u);
    EXPECT_EQ(ends[0], 1u);
    EXPECT_EQ(ends[99999], 99999u * 40000 + 1);
    EXPECT_EQ(ends.CountBelow(50000u * 40000 + 1), 50000u);
    EXPECT_EQ(ends.CountBelow(50000u * 40000 + 2), 50001u);
}

}  // namespace
