#pragma once
// The command line: what a script asks of the tool by named words instead of
// answers on standard input. Parsing makes no firewall object and writes
// nothing.
//
//   vek-firewall add|sync --direction in|out|both --protocol tcp|udp|any
//                         --action allow|block [--ports all|TEXT] --per-rule N
//                         [--file PATH] [--what-if] [--allow-any]
//   vek-firewall delete [--what-if]
//   vek-firewall list
//   vek-firewall --help | -h | /?
//   vek-firewall --version
//
// An option takes its value as the next argument or after '=' in the same
// one (--per-rule=10).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "firewall/AddToolRules.h"
#include "platform/CommandLine.h"

enum class CommandKind {
    Help,        // --help, -h or /? in place of a command or an option
    Version,     // --version
    UsageError,  // the line in problem says what is wrong
    Add,
    Sync,
    Delete,
    List,
};

struct CommandRequest {
    CommandKind kind = CommandKind::Help;
    // UsageError: one line, code page 936 text, naming what is wrong.
    std::string problem;
    // Add and Sync: the settings as the add command's questions give them
    // (the port text "*" for all).
    RuleSettings settings;
    std::filesystem::path file = "ip.txt";
    bool whatIf = false;  // Add, Sync and Delete
};

// Reads the arguments after the program's name; there is at least one.
CommandRequest ParseCommandLine(const std::vector<ProgramArgument>& arguments);

// The usage text --help writes, code page 936 text ending with a line end.
const char* UsageText();
