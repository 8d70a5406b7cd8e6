#include "platform/Console.h"

#include <cstdio>

#include "platform/shared/WideThroughNarrow.h"

namespace {

// Larger than any line the tool writes, so that a line is never split.
constexpr std::size_t OutputBuffer = std::size_t{1} << 16;

}  // namespace

void PrepareConsole()
{
    // The C runtime leaves standard output unbuffered when it is a console or
    // another character device, and then writes it a character or two at a
    // time: a dozen WriteFile calls and console checks for each rule reported.
    // Every line of the tool ends in a flush, so nothing waits in the buffer.
    // The C runtime's own memory; without it the stream stays as it was.
    std::setvbuf(stdout, nullptr, _IOFBF, OutputBuffer);
    WriteWideThroughNarrow();
}
