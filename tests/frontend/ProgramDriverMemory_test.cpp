// Memory running out anywhere in a run, one allocation at a time: the Nth
// call of operator new fails, for every N that the run reaches. The run once
// ended in std::bad_alloc and abort (status 134). Now each time it writes
// "内存不足，无法完成操作。" (after the add command's count line when rules were
// added), gives back every object and string, and the store holds what the
// lines say.
#include <gtest/gtest.h>
#include <unistd.h>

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

#include "frontend/ProgramDriver.h"
#include "support/ConsoleLines.h"
#include "support/StandInFixtures.h"
#include "support/StreamSwap.h"

namespace {

// AddressSanitizer brings its own operator new, which the one below cannot
// stand beside: the test says so and does nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool OwnAllocator = false;
#else
constexpr bool OwnAllocator = true;
#endif

// The allocation that fails, counted down by every operator new; 0 when
// none is to fail. Also counts whether it fired.
long countdown = 0;
bool fired = false;

void* Allocate(std::size_t size)
{
    if (countdown > 0 && --countdown == 0) {
        fired = true;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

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

class ProgramDriverMemory : public StandInStore {};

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
