// The stand-in console's colours: written only when standard output is a
// terminal, and given back on every path.
#include "platform/ConsoleColor.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Runs the colour changes with standard output on the given descriptor and
// gives what reached the reader.
template <class Changes>
std::string ColourOutput(int writer, int reader, Changes changes)
{
    std::cout.flush();
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(writer, STDOUT_FILENO);
    {
        ConsoleColors colors;
        changes(colors);
    }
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

std::string OnTerminal(void (*changes)(ConsoleColors&))
{
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no pty";
    fcntl(master, F_SETFL, O_NONBLOCK);
    return ColourOutput(slave, master, changes);
}

TEST(ConsoleColor, SequencesGoOnlyToATerminal)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    EXPECT_EQ(ColourOutput(pipeEnds[1], pipeEnds[0], [](ConsoleColors& c) { c.SetForeground(TextColor::BrightGreen); }),
              "");
}

// The terminal's own colours come back (39 and 49), by Restore or at the end
// of the owner's life, and only after a change.
TEST(ConsoleColor, RestoresTheTerminalsOwnColoursOnEveryPath)
{
    EXPECT_EQ(OnTerminal([](ConsoleColors& c) {
                  c.SetForeground(TextColor::BrightGreen);
                  c.Restore();
                  c.Restore();
              }),
              "\x1b[92m\x1b[39;49m");
    EXPECT_EQ(OnTerminal([](ConsoleColors& c) { c.SetForeground(TextColor::BrightRed); }), "\x1b[91m\x1b[39;49m");
    EXPECT_EQ(OnTerminal([](ConsoleColors&) {}), "");
}

}  // namespace
