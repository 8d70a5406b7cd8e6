#pragma once
#include "platform/ChangeLock.h"
// The tool's commands, one row each: its name, the options it takes and
// those it must be given, whether it changes the firewall (and so needs
// administrator rights unless it previews), the function that runs it, and
// its lines in --help. The command line's parser, --help and the dispatch
// read the rows, and the menu runs the same rows: a new command is a row here
// and a handler in src/firewall.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "addresses/IpFile.h"
#include "addresses/IpFileName.h"
#include "firewall/AddToolRules.h"
#include "firewall/CommandStatus.h"
#include "firewall/FirewallChanges.h"
#include "firewall/Reporter.h"
#include "platform/Com.h"

// The command line's options, as bits of an OptionSet.
enum Option : std::uint8_t {
    Direction, Protocol, Action, Ports, PerRule, File, Set, WhatIf, AllowAny, Addresses, Json, OptionCount
};
using OptionSet = std::uint32_t;
constexpr OptionSet OptionBit(Option option) { return OptionSet{1} << option; }
constexpr bool Has(OptionSet options, Option option) { return (options & OptionBit(option)) != 0; }
// The options that say what rules to make: the add's questions.
inline constexpr OptionSet RuleOptions =
    OptionBit(Direction) | OptionBit(Protocol) | OptionBit(Action) | OptionBit(Ports) | OptionBit(PerRule);

struct Command;

enum class CommandKind {
    Help,        // --help, -h or /? in place of a command or an option
    Version,     // --version
    UsageError,  // the line in problem says what is wrong
    Run,         // run command
};

// What the menu's questions or the command line ask for.
struct CommandRequest {
    CommandKind kind = CommandKind::Help;
    const Command* command = nullptr;  // Run
    // UsageError: one line, code page 936 text, naming what is wrong.
    std::string problem;
    // A command that takes the rule options: the settings as the add's
    // questions give them (the port text "*" for all).
    RuleSettings settings;
    std::filesystem::path file = IpFileName;  // a command that takes --file
    bool whatIf = false;                    // a command that takes --what-if
    bool listAddresses = false;             // list --addresses
    bool json = false;                      // --json: the run's result as one JSON object (JsonReporter.h)
    // The menu's first command: the text the banner's count read, which it
    // takes when the file is unchanged (ReadIpFile); null elsewhere.
    KeptIpFile* keptText = nullptr;
};

// What a command's function is handed.
struct CommandRun {
    INetFwPolicy2* policy;  // borrowed
    const CommandRequest& request;
    const AddressList* addresses;  // request.file read and found usable, for a command that takes --file
    std::int32_t& ruleCounter;     // the last rule number made in this run
    Reporter& report;
    const FirewallChanges& changes;
};

struct Command {
    std::wstring_view name;
    OptionSet takes;
    OptionSet required;
    bool changesFirewall;  // needs administrator rights unless --what-if
    CommandStatus (*run)(const CommandRun&);
    const char* usage;    // its lines under 用法: after "  vek-firewall ", without the last line end
    const char* summary;  // its lines under 命令: after "  ", without the last line end
    // What a run of it may change, for the change lock (firewall/ChangeLockStep.h).
    LockedChanges locks = LockedChanges::Any;
};

// Every command, in the order --help shows them.
std::span<const Command> Commands();

// The command of that name; null for none.
const Command* FindCommand(std::wstring_view name);

// The request to run the command of that name (one of Commands()), with the
// default settings.
CommandRequest RequestFor(std::wstring_view name);

// What a command needs before it runs, in this order: for one that changes
// the firewall (previews too), the policy's answer whether the changes take
// effect (LocalRulesTakeEffect: a problem it says, the command goes on); for
// one that takes --file, request.file read into addresses. False when the
// file cannot be used (UsableAddresses has said why): the command does not
// run.
bool PrepareCommand(INetFwPolicy2* policy, const CommandRequest& request, std::optional<AddressList>& addresses,
                    Reporter& report);

// Runs request's command (kind Run) with the policy (borrowed), addresses as
// PrepareCommand read them, and its changes made through a FirewallChanges
// over report (a preview for --what-if). Whatever it throws passes through.
CommandStatus RunCommand(INetFwPolicy2* policy, const CommandRequest& request, const AddressList* addresses,
                         std::int32_t& ruleCounter, Reporter& report);

// PrepareCommand, then RunCommand: ProblemReported when the file cannot be used.
CommandStatus PrepareAndRunCommand(INetFwPolicy2* policy, const CommandRequest& request, std::int32_t& ruleCounter,
                                   Reporter& report);
