// The stand-in console's colours: written only when standard output is a
// terminal.
#include "platform/ConsoleColor.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Runs SetConsoleTextColor with standard output on the given descriptor and
// gives what reached the reader.
std::string ColourOutput(int writer, int reader, unsigned short attribute)
{
    std::cout.flush();
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(writer, STDOUT_FILENO);
    SetConsoleTextColor(attribute);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(writer);
    std::string seen;
    char buffer[256];
    for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(got));
    close(reader);
    return seen;
}

TEST(ConsoleColor, SequencesGoOnlyToATerminal)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    EXPECT_EQ(ColourOutput(pipeEnds[1], pipeEnds[0], ColorBrightGreen), "");

    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(ColourOutput(slave, master, ColorBrightGreen), "\x1b[0;92;40m");
}

}  // namespace
