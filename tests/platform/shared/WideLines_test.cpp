// The wide stream's buffer: whole lines, in the order written among the
// narrow ones, from room of its own. It once collected each line in a
// std::wstring and encoded it into a std::string: an allocation that failed
// there left std::wcout failed, and every later wide line was lost.
#include "platform/shared/WideLines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/shared/WideThroughNarrow.h"
#include "support/StreamSwap.h"
#include "support/TestAllocator.h"

namespace {

using TestAllocator::OwnAllocator;
using TestAllocator::counting;
using TestAllocator::allocations;

// What the buffer hands on, one string a call, and how many flushes.
class RecordedLines : public WideLines {
public:
    std::vector<std::wstring> passed;
    int flushes = 0;
    bool refuse = false;

protected:
    bool Pass(std::wstring_view text) override
    {
        passed.emplace_back(text);
        return !refuse;
    }
    bool FlushDestination() override
    {
        ++flushes;
        return true;
    }
};

std::wstring Joined(const std::vector<std::wstring>& pieces)
{
    std::wstring all;
    for (const std::wstring& piece : pieces) all += piece;
    return all;
}

TEST(WideLines, HandsOnWhatWaitsAtEachFlush)
{
    RecordedLines lines;
    std::wostream wide(&lines);
    wide << L"已添加规则: " << L"Vek.Firewall.Rules1" << L"\n" << L"第二行" << L"\n";
    EXPECT_TRUE(lines.passed.empty());
    wide << std::flush;
    EXPECT_EQ(lines.passed, std::vector<std::wstring>{L"已添加规则: Vek.Firewall.Rules1\n第二行\n"});
    EXPECT_EQ(lines.flushes, 1);
}

// A line longer than the room goes on as far as it has come, then the rest:
// nothing is lost, and the halves of a surrogate pair stay together.
TEST(WideLines, ALineLongerThanTheRoomGoesInPiecesKeepingPairsTogether)
{
    for (const std::size_t length : {8191, 8192, 8193, 20000}) {
        RecordedLines lines;
        std::wostream wide(&lines);
        std::wstring line;
        while (line.size() < length) line += std::wstring{L'x', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDD25)};
        line.resize(length);
        wide << L"short\n" << line << std::endl;
        EXPECT_EQ(Joined(lines.passed), L"short\n" + line + L"\n") << length;
        for (const std::wstring& piece : lines.passed) {
            EXPECT_LE(piece.size(), 8192u);
            EXPECT_NE(piece.back(), static_cast<wchar_t>(0xD83D)) << length;
        }
        // The whole line before the long one went on by itself when the room
        // filled up.
        EXPECT_EQ(lines.passed.front(), L"short\n") << length;
    }
}

// A destination that takes nothing fails the stream, as a failed write fails
// the narrow one.
TEST(WideLines, ADestinationThatFailsFailsTheStream)
{
    RecordedLines lines;
    std::wostream wide(&lines);
    lines.refuse = true;
    wide << L"lost" << std::endl;
    EXPECT_TRUE(wide.bad());
}

// The buffer of a fixed size that the narrow stream writes into here: it
// asks for no memory either.
class FixedOutput : public std::streambuf {
public:
    FixedOutput() { setp(bytes_, bytes_ + sizeof bytes_); }
    std::string Text() const { return std::string(pbase(), pptr()); }

private:
    char bytes_[1 << 16];
};

class WideThroughNarrow : public testing::Test {
protected:
    void SetUp() override { WriteWideThroughNarrow(); }
    FixedOutput out_;
    StreamSwap swap_{std::cout, &out_};
};

// The narrow literals are compiled as code page 936, as the program's are.
TEST_F(WideThroughNarrow, LinesKeepTheirOrderAmongTheNarrowOnes)
{
    std::cout << "narrow before" << std::endl;
    std::wcout << L"已删除规则: " << L"Vek.Firewall.Rules手工" << std::endl;
    std::cout << "第 3 行被防火墙拒绝: " << std::flush;
    std::wcout << L"10.0.0.\u0E01" << std::endl;
    std::cout << "narrow after" << std::endl;
    EXPECT_EQ(out_.Text(), "narrow before\n已删除规则: Vek.Firewall.Rules手工\n第 3 行被防火墙拒绝: 10.0.0.?\nnarrow after\n");
}

TEST_F(WideThroughNarrow, WritingALineAllocatesNothing)
{
    if (!OwnAllocator) GTEST_SKIP() << "AddressSanitizer's allocator is in place of the test's own";
    const std::wstring name(100, L'规');
    const std::wstring longLine(30000, L'中');
    allocations = 0;
    counting = true;
    std::wcout << L"已添加规则: " << name << std::endl;
    std::wcout << longLine << L"\n" << 42 << std::endl;
    counting = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(std::wcout.good());
    EXPECT_EQ(out_.Text().size(), std::string("已添加规则: \n").size() + 200 + 60000 + 4);
}

// A line whose making failed part way (memory ran out while its name was
// made, after its start was written) never runs into the next line: the
// narrow line that follows drops it, and the wide stream stays good.
TEST_F(WideThroughNarrow, ALineLeftUnfinishedIsDroppedBeforeNarrowText)
{
    try {
        std::wcout << L"已添加规则: " << [] () -> std::wstring { throw std::bad_alloc(); }();
    } catch (const std::bad_alloc&) {
        std::cout << "内存不足，无法完成操作。" << std::endl;
    }
    std::wcout << L"已添加规则: Vek.Firewall.Rules2" << std::endl;
    EXPECT_TRUE(std::wcout.good());
    EXPECT_EQ(out_.Text(), "内存不足，无法完成操作。\n已添加规则: Vek.Firewall.Rules2\n");
}

}  // namespace
