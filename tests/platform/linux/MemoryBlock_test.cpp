// The memory the address file is read into: it keeps its bytes as it grows,
// refuses what cannot be had without losing them, and never asks for huge
// pages.
#include "platform/MemoryBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

unsigned char PatternAt(std::size_t index) { return static_cast<unsigned char>(index * 131 + 7); }

void Fill(MemoryBlock& block, std::size_t from, std::size_t to)
{
    auto* bytes = static_cast<unsigned char*>(block.data());
    for (std::size_t at = from; at < to; ++at) bytes[at] = PatternAt(at);
}

// The first index below `to` whose byte is not the pattern's; `to` when none.
std::size_t FirstWrong(const MemoryBlock& block, std::size_t to)
{
    const auto* bytes = static_cast<const unsigned char*>(block.data());
    for (std::size_t at = 0; at < to; ++at)
        if (bytes[at] != PatternAt(at)) return at;
    return to;
}

// Each size crosses a boundary of its own: a page, several pages, one huge
// page, more than one.
TEST(MemoryBlock, GrowingKeepsEveryByteAcrossPagesAndHugePages)
{
    MemoryBlock block;
    std::size_t filled = 0;
    for (const std::size_t size : {std::size_t{1}, std::size_t{4095}, std::size_t{4097}, MiB + 3, 2 * MiB,
                                   2 * MiB + 1, 9 * MiB + 17}) {
        const std::size_t before = block.size();
        ASSERT_TRUE(block.Grow(size)) << size;
        EXPECT_GE(block.size(), size);
        EXPECT_GE(block.size(), before);
        EXPECT_EQ(FirstWrong(block, filled), filled) << "after growing to " << size;
        Fill(block, filled, block.size());  // the whole room is writable
        filled = block.size();
    }
    ASSERT_TRUE(block.Grow(MiB));  // smaller than the block: nothing changes
    EXPECT_EQ(block.size(), filled);

    MemoryBlock moved(std::move(block));
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(block.size(), 0u);
    EXPECT_EQ(FirstWrong(moved, filled), filled);
    MemoryBlock assigned;
    ASSERT_TRUE(assigned.Grow(1));
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), filled);
    EXPECT_EQ(FirstWrong(assigned, filled), filled);
}

// Sizes no address space holds, one of them so close to the largest that
// rounding it up to whole pages wraps around.
TEST(MemoryBlock, SizeThatCannotBeHadFailsAndKeepsTheBlock)
{
    constexpr std::size_t Most = std::numeric_limits<std::size_t>::max();
    MemoryBlock block;
    ASSERT_TRUE(block.Grow(3 * MiB));
    Fill(block, 0, block.size());
    const void* const data = block.data();
    const std::size_t size = block.size();
    for (const std::size_t impossible : {Most, Most - 4096, Most / 2 + 1}) {
        EXPECT_FALSE(block.Grow(impossible)) << impossible;
        EXPECT_EQ(block.data(), data);
        EXPECT_EQ(block.size(), size);
    }
    EXPECT_EQ(FirstWrong(block, size), size);
}

// What /proc/self/smaps says of the mapping that holds address, by the name
// of the field; empty when it says nothing.
std::string SmapsField(const void* address, const std::string& field)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-' && line.find(':') > line.find(' ')) {
            inside = wanted >= start && wanted < end;
        } else if (inside && line.starts_with(field + ":")) {
            std::string value = line.substr(field.size() + 1);
            return value.substr(value.find_first_not_of(' '));
        }
    }
    return {};
}

// Asking for huge pages (MADV_HUGEPAGE) lets the kernel compact memory before
// it hands them out: on a machine whose memory was fragmented, one read of a
// 1M-line ip.txt took eleven times as long. Whatever the system's setting, a
// block carries no such advice ("hg" among its VmFlags), however large.
TEST(MemoryBlock, LargeBlockAsksForNoHugePages)
{
    MemoryBlock block;
    ASSERT_TRUE(block.Grow(MiB));
    ASSERT_TRUE(block.Grow(6 * MiB));  // grown into huge page sizes after a small start
    const std::string flags = SmapsField(block.data(), "VmFlags");
    if (flags.empty()) GTEST_SKIP() << "this kernel's smaps has no VmFlags";
    std::istringstream words(flags);
    for (std::string flag; words >> flag;) EXPECT_NE(flag, "hg") << "VmFlags: " << flags;
    MemoryBlock fresh;
    ASSERT_TRUE(fresh.Grow(8 * MiB));  // large from the start
    std::istringstream freshWords(SmapsField(fresh.data(), "VmFlags"));
    for (std::string flag; freshWords >> flag;) EXPECT_NE(flag, "hg");
}

}  // namespace
