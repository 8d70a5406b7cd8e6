// The command line's parser on any arguments: the input split on NUL bytes,
// each piece one argument after the program's name, read as the program reads
// its own. Each parse is held to what it promises: a command's settings are
// among the words the options take, --per-rule within 1 to 2147483647, port
// text other than all never with any protocol; a usage error is one line,
// free of control characters, that names what is wrong. Parsing the same
// arguments again gives the same request, and a parsed add or sync written
// back as arguments parses to the same request.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "firewall/AddFirewallRule.h"
#include "frontend/CommandLine.h"
#include "platform/ProgramArguments.h"

namespace {

std::vector<ProgramArgument> Parsed(const std::vector<std::string>& texts)
{
    std::vector<char*> argv;
    std::string program = "vek-firewall";
    argv.push_back(program.data());
    std::vector<std::string> copies = texts;  // argv is not const
    for (std::string& text : copies) argv.push_back(text.data());
    argv.push_back(nullptr);
    return ProgramArguments(static_cast<int>(argv.size() - 1), argv.data());
}

bool Same(const CommandRequest& a, const CommandRequest& b)
{
    return a.kind == b.kind && a.command == b.command && a.problem == b.problem && a.settings.directions == b.settings.directions &&
           a.settings.protocol == b.settings.protocol && a.settings.action == b.settings.action &&
           a.settings.portText == b.settings.portText &&
           a.settings.addressesPerRule == b.settings.addressesPerRule && a.file == b.file && a.whatIf == b.whatIf;
}

const char* DirectionWord(RuleDirections directions)
{
    switch (directions) {
    case RuleDirections::Inbound: return "in";
    case RuleDirections::Outbound: return "out";
    case RuleDirections::Both: return "both";
    }
    fuzz::Fail("direction outside its words");
}

const char* ProtocolWord(LONG protocol)
{
    if (protocol == NET_FW_IP_PROTOCOL_TCP) return "tcp";
    if (protocol == NET_FW_IP_PROTOCOL_UDP) return "udp";
    if (protocol == AnyProtocol) return "any";
    fuzz::Fail("protocol outside its words", std::to_string(protocol));
}

const char* ActionWord(LONG action)
{
    if (action == NET_FW_ACTION_ALLOW) return "allow";
    if (action == NET_FW_ACTION_BLOCK) return "block";
    fuzz::Fail("action outside its words", std::to_string(action));
}

// An add or sync written back as arguments, every value after '=' so that
// none is taken for an option.
std::vector<std::string> WrittenBack(const CommandRequest& request)
{
    const RuleSettings& settings = request.settings;
    std::vector<std::string> texts = {
        std::string(request.command->name.begin(), request.command->name.end()),
        std::string("--direction=") + DirectionWord(settings.directions),
        std::string("--protocol=") + ProtocolWord(settings.protocol),
        std::string("--action=") + ActionWord(settings.action),
        "--per-rule=" + std::to_string(settings.addressesPerRule),
        "--ports=" + (settings.portText == "*" ? std::string("all") : settings.portText),
        "--file=" + request.file.string(),
    };
    if (request.whatIf) texts.push_back("--what-if");
    return texts;
}

void CheckProblem(const std::string& problem)
{
    fuzz::Check(!problem.empty(), "usage error without a line");
    for (char c : problem)
        fuzz::Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "usage error line holds a control", problem);
    // A line of the form "what: thing" names the thing after its first ": "
    // (the thing itself may hold one).
    const std::size_t colon = problem.find(": ");
    fuzz::Check(colon == std::string::npos || colon + 2 < problem.size(), "usage error names nothing", problem);
}

void CheckRequest(const CommandRequest& request)
{
    switch (request.kind) {
    case CommandKind::UsageError: CheckProblem(request.problem); return;
    case CommandKind::Help:
    case CommandKind::Version: fuzz::Check(!request.whatIf, "--what-if on a request that takes none"); break;
    case CommandKind::Run: {
        fuzz::Check(request.command != nullptr, "a command request without its command");
        fuzz::Check(request.whatIf ? Has(request.command->takes, WhatIf) : true,
                    "--what-if on a command that takes none");
        if (!Has(request.command->takes, Protocol)) break;
        const RuleSettings& settings = request.settings;
        DirectionWord(settings.directions);
        ProtocolWord(settings.protocol);
        ActionWord(settings.action);
        fuzz::Check(settings.addressesPerRule >= 1 && settings.addressesPerRule <= 2147483647,
                    "--per-rule outside 1 to 2147483647", std::to_string(settings.addressesPerRule));
        fuzz::Check(!settings.portText.empty(), "empty port text");
        fuzz::Check(settings.protocol != AnyProtocol || settings.portText == "*", "ports given with any protocol",
                    settings.portText);
        fuzz::Check(!request.file.empty(), "empty file name");
        return;
    }
    default: fuzz::Fail("unknown command kind", std::to_string(static_cast<int>(request.kind)));
    }
    fuzz::Check(request.problem.empty(), "a problem line on a request that is not an error", request.problem);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> texts;
    for (std::size_t start = 0;;) {
        const std::size_t end = input.find('\0', start);
        texts.push_back(input.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }

    const CommandRequest request = ParseCommandLine(Parsed(texts));
    CheckRequest(request);
    fuzz::Check(Same(request, ParseCommandLine(Parsed(texts))), "a second parse differs");

    if (request.kind == CommandKind::Run && Has(request.command->takes, Protocol)) {
        const CommandRequest again = ParseCommandLine(Parsed(WrittenBack(request)));
        fuzz::Check(Same(request, again), "written back, the command parses differently", again.problem);
    }
    return 0;
}
