#include "console/ConsoleOutput.h"

#include <cstdio>

namespace {

// Larger than any line the tool writes, so that a line is never split.
constexpr std::size_t OutputBuffer = std::size_t{1} << 16;

}  // namespace

void BufferStandardOutput()
{
    // The C library's own memory; without it the stream stays as it was.
    std::setvbuf(stdout, nullptr, _IOFBF, OutputBuffer);
}
