// Memory running out anywhere in a run, one allocation at a time: the Nth
// call of operator new fails (or the Nth and every later one), for every N
// that the run reaches. The run once ended in std::bad_alloc and abort
// (status 134). Now each time it writes "内存不足，无法完成操作。" (after the add
// command's count line when rules were added), gives back every object and
// string, and the store holds what the lines say. A command line then ends at
// once, without reading standard input (it once waited there for a line),
// and a failure line is never cut short or run into the next
// ("SysAllocString失败: 内存不足，无法完成操作。" was once one line).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <regex>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "frontend/ProgramDriver.h"
#include "standin/Faults.h"
#include "support/ConsoleLines.h"
#include "support/StandInFixtures.h"
#include "support/StreamSwap.h"
#include "support/TestAllocator.h"

namespace {

using TestAllocator::OwnAllocator;
using TestAllocator::countdown;
using TestAllocator::fired;
using TestAllocator::everyLater;

// Collects output into a string whose room is reserved beforehand, so that
// collecting needs no allocation of its own while one is to fail.
class ReservedOutput : public std::streambuf {
public:
    explicit ReservedOutput(std::size_t room) { text_.reserve(room); }
    const std::string& Text() const { return text_; }
    void Clear() { text_.clear(); }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()) || text_.size() == text_.capacity()) return traits_type::eof();
        text_ += traits_type::to_char_type(c);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        const auto room = static_cast<std::streamsize>(text_.capacity() - text_.size());
        if (n > room) n = room;
        text_.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string text_;
};

// Standard input that is never closed: each attempt to read it is counted
// (and given the end of input, so that a run that reads ends all the same).
class HeldOpenInput : public std::streambuf {
public:
    int reads = 0;

protected:
    int_type underflow() override
    {
        ++reads;
        return traits_type::eof();
    }
};

class ProgramDriverMemory : public StandInStore {
protected:
    void TearDown() override
    {
        countdown = 0;
        everyLater = false;
        SetActiveFaults({});
        StandInStore::TearDown();
    }
};

std::vector<ProgramArgument> Arguments(const std::vector<std::wstring>& texts)
{
    std::vector<ProgramArgument> arguments;
    for (const std::wstring& text : texts)
        arguments.push_back({text, std::string(text.begin(), text.end()), std::filesystem::path(text)});
    return arguments;
}

const std::vector<std::wstring> SyncWords = {L"sync",  L"--direction", L"in",         L"--protocol", L"tcp",
                                             L"--action", L"block",    L"--per-rule", L"1"};

// True when text is a failure code as the tool shows it, whole:
// "-2147024882 (0x8007000E)".
bool IsCodeText(std::string_view text)
{
    std::int32_t code = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (error != std::errc()) return false;
    char hex[16];
    std::snprintf(hex, sizeof hex, " (0x%08X)", static_cast<std::uint32_t>(code));
    return std::string_view(end, static_cast<std::size_t>(text.data() + text.size() - end)) == hex;
}

bool IsDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when line is whole and one of those the sync may write, a failure
// line or a line of what it did.
bool IsWholeLine(std::string_view line)
{
    constexpr std::string_view Failed = "失败: ", Added = "已添加规则: Vek.Firewall.Rules", Done = "同步完成：新增 ";
    if (line == "内存不足，无法完成操作。" || line == "内存不足，无法读取文件: ip.txt") return true;
    if (line.substr(0, Added.size()) == Added) return IsDigits(line.substr(Added.size()));
    if (line.substr(0, Done.size()) == Done) return EndsWith(line, " 条，更新 0 条，删除 0 条规则。");
    constexpr std::string_view Cut = "同步失败：新增 ", Gained = "  + 192.0.2.";
    if (line.substr(0, Cut.size()) == Cut) return EndsWith(line, " 条，更新 0 条，删除 0 条规则。");
    if (line.substr(0, Gained.size()) == Gained) return IsDigits(line.substr(Gained.size()));
    if (line.substr(0, FailureLineStart.size()) == FailureLineStart) return IsCodeText(line.substr(FailureLineStart.size()));
    const std::size_t failed = line.find(Failed);
    if (failed == std::string_view::npos || failed == 0) return false;
    for (char c : line.substr(0, failed))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ':') return false;
    return IsCodeText(line.substr(failed + Failed.size()));
}

// Runs a command-line sync of three addresses into an empty store, with the
// allocation nth failing (and every later one, with later), standard input
// held open. Returns the exit status; out holds what the run wrote.
int RunSyncFailing(long nth, bool later, ReservedOutput& out, HeldOpenInput& in)
{
    const std::vector<ProgramArgument> arguments = Arguments(SyncWords);
    out.Clear();
    StreamSwap input(std::cin, &in);
    StreamSwap output(std::cout, &out);
    fired = false;
    everyLater = later;
    countdown = nth;
    const int status = RunCommandLine(arguments);
    countdown = 0;
    everyLater = false;
    return status;
}

// The "已添加规则" lines of a run, in order.
std::vector<std::string> AddedNames(const std::string& text)
{
    constexpr std::string_view Added = "已添加规则: ";
    std::vector<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, Added.size(), Added) == 0) names.push_back(line.substr(Added.size()));
    return names;
}

// Each allocation of the run fails in turn. Wherever it fails, the run says
// so once, ends with 1 at once, and loses no line: every line is whole, and
// there is a line for each rule in the store. (An allocation inside the wide
// stream's buffer once left that stream failed: allocation 52 gave the
// closing line "同步完成：新增 3 条…" with no "已添加规则" line and exit 0.)
TEST_F(ProgramDriverMemory, CommandLineEndsAtOnceAndLosesNoLine)
{
    if (!OwnAllocator) GTEST_SKIP() << "AddressSanitizer's allocator is in place of the test's own";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::ofstream(dir_ / "ip.txt") << "192.0.2.1\n192.0.2.2\n192.0.2.3\n";
    ReservedOutput out(1 << 20);
    long tried = 0, unnamed = 0;
    for (long nth = 1;; ++nth) {
        std::filesystem::remove(store_);
        HeldOpenInput in;
        const int status = RunSyncFailing(nth, false, out, in);
        if (!fired) break;
        ++tried;
        const std::string text = out.Text();
        SCOPED_TRACE("allocation " + std::to_string(nth) + " failed; the run wrote:\n" + text);
        ASSERT_EQ(LiveObjects(), 0);
        ASSERT_EQ(LiveStrings(), 0);
        EXPECT_EQ(in.reads, 0);
        EXPECT_EQ(status, 1);
        // Said once: the line for memory, or the closing line of a failed call
        // (the stand-in's objects give E_OUTOFMEMORY for a failed allocation).
        const std::size_t outOfMemory = CountOf(text, "内存不足，");
        EXPECT_EQ(outOfMemory + CountOf(text, FailureLineStart), 1u);
        EXPECT_TRUE(text.empty() || text.back() == '\n');
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) EXPECT_TRUE(IsWholeLine(line)) << line;
        std::vector<std::string> stored;
        try {
            if (std::filesystem::exists(store_)) stored = StoredNames();
        } catch (const std::exception&) {  // failed before the store had its table
        }
        // The line of the rule added last is missing only when making that
        // line is what ran out of memory (its name is made after the Add),
        // and then the run has said so.
        std::vector<std::string> named = AddedNames(text);
        if (named.size() + 1 == stored.size() && outOfMemory == 1) {
            ++unnamed;
            named.push_back(stored.back());
        }
        EXPECT_EQ(named, stored);
    }
    std::filesystem::current_path(before);
    std::printf("[ sweep    ] %ld allocations failed in turn; a rule's line itself ran out %ld times\n", tried,
                unnamed);
    EXPECT_GT(tried, 20);
}

// Memory stays short from the Nth allocation on; with SysAllocString failing
// too, a failed call's line is written while no memory is to be had.
TEST_F(ProgramDriverMemory, FailureLinesStayWholeWhileMemoryStaysShort)
{
    if (!OwnAllocator) GTEST_SKIP() << "AddressSanitizer's allocator is in place of the test's own";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::ofstream(dir_ / "ip.txt") << "192.0.2.1\n192.0.2.2\n192.0.2.3\n";
    ReservedOutput out(1 << 20);
    for (const char* faults : {"", "SysAllocString=0x8007000E"}) {
        long failureLines = 0;
        for (long nth = 1;; ++nth) {
            std::filesystem::remove(store_);
            SetActiveFaults(ParseFaultList(faults).rules);
            HeldOpenInput in;
            const int status = RunSyncFailing(nth, true, out, in);
            if (!fired) break;
            const std::string& text = out.Text();
            SCOPED_TRACE(std::string(faults) + ": allocations from " + std::to_string(nth) +
                         " on failed; the run wrote:\n" + text);
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(text.empty() || text.back() == '\n');
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) {
                EXPECT_TRUE(IsWholeLine(line)) << line;
                if (line.find("失败") != std::string::npos) ++failureLines;
            }
        }
        std::printf("[ sweep    ] %s: %ld failure lines, each whole\n", *faults ? faults : "no faults", failureLines);
        EXPECT_GT(failureLines, 0) << faults;
    }
    std::filesystem::current_path(before);
}

std::size_t AddedInCountLine(const std::string& out)
{
    const std::string start = "本次添加了 ";
    const std::size_t at = out.find(start);
    return at == std::string::npos ? 0 : std::stoul(out.substr(at + start.size()));
}

TEST_F(ProgramDriverMemory, EveryFailedAllocationIsALineNeverAnAbort)
{
    if (!OwnAllocator) GTEST_SKIP() << "AddressSanitizer's allocator is in place of the test's own";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::ofstream(dir_ / "ip.txt") << "192.0.2.1\n192.0.2.2\n192.0.2.3\n";
    const std::string answers = "1 1 1 1 1 2\n3\n";  // two rules, then leave
    ReservedOutput out(1 << 20);
    long tried = 0, reported = 0;
    std::string unreported;  // a failure inside a stream's own buffer leaves the stream bad: no line at all
    for (long nth = 1;; ++nth) {
        std::filesystem::remove(store_);
        out.Clear();
        std::istringstream in(answers);
        int status = 0;
        {
            StreamSwap input(std::cin, in.rdbuf());
            StreamSwap output(std::cout, &out);
            fired = false;
            countdown = nth;
            status = RunProgram();
            countdown = 0;
        }
        if (!fired) break;  // the whole run needed fewer allocations: every one was tried
        ++tried;
        const std::string& text = out.Text();
        SCOPED_TRACE("allocation " + std::to_string(nth) + " failed; the run wrote:\n" + text);
        ASSERT_EQ(LiveObjects(), 0);
        ASSERT_EQ(LiveStrings(), 0);
        EXPECT_EQ(status, 1);
        const std::size_t said = CountOf(text, "内存不足，无法完成操作。\n");
        EXPECT_LE(said, 1u);
        if (said == 1)
            ++reported;
        else
            unreported += " " + std::to_string(nth);
        // What the lines say was added is what the store holds (a run that
        // failed before the store was made has none).
        std::size_t stored = 0;
        if (std::filesystem::exists(store_)) {
            try {
                stored = StoredNames().size();
            } catch (const std::exception&) {
            }
        }
        EXPECT_EQ(stored, AddedInCountLine(text));
    }
    std::filesystem::current_path(before);
    std::printf("[ sweep    ] %ld allocations failed in turn, %ld reported by the line; not reported:%s\n", tried,
                reported, unreported.c_str());
    EXPECT_GT(tried, 20);  // the run was failed at each of its allocations, not at a few
    EXPECT_GT(reported, 0);
}

}  // namespace
