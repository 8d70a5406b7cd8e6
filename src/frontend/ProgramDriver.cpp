#include "frontend/ProgramDriver.h"

#include <cstdint>
#include <functional>
#include <iostream>
#include <new>
#include <optional>

#include "addresses/IpFile.h"
#include "addresses/IpFileName.h"
#include "console/ConsoleInput.h"
#include "console/ConsoleSession.h"
#include "firewall/CommandStatus.h"
#include "firewall/ComCalls.h"
#include "firewall/FirewallException.h"
#include "firewall/JsonReporter.h"
#include "platform/AnsiText.h"
#include "firewall/Reporter.h"
#include "frontend/CommandLine.h"
#include "frontend/Commands.h"
#include "frontend/Questions.h"
#include "frontend/Version.h"
#include "platform/ConsoleColor.h"
#include "platform/Interruption.h"
#include "platform/Privilege.h"

namespace {

void WriteStatusLine(ConsoleColors& colors, bool admin)
{
    colors.SetForeground(admin ? TextColor::BrightGreen : TextColor::BrightRed);
    if (admin)
        std::cout << "程序有管理员权限,可以正常运行!" << std::endl;
    else
        std::cout << "哦豁,检测到程序没有使用管理员权限运行.请使用管理员权限运行." << std::endl;
    colors.Restore();
}

// The count's line, or, when the count is not the file's (a read failed),
// the line that says why in its place: a short count is never shown.
void WriteBanner(const IpFileCount& count)
{
    std::cout << "Vek 防火墙规则批量添加工具 —— Vek 出品" << std::endl
              << "作者: Vek" << std::endl
              << "发布时间: " VEK_RELEASE_TIME << std::endl
              << "说明: 见发布包中的 README-zh.txt (English: README-en.txt)" << std::endl
              << "版本: " VEK_VERSION_TEXT << std::endl
              << "Tips: 此工具调用了 Windows 的系统 api 来快速批量添加和删除防火墙规则, 所以需要管理员权限运行."
              << std::endl
              << "Tips: 此工具创建的所有规则均使用 Vek.Firewall.Rules 前缀作为开头,请注意识别." << std::endl
              << "Tips: 请保证此程序和ip.txt文件在同一个目录,且ip.txt文件中的格式无错误,每行一个ip或者ip段."
              << std::endl;
    if (count.problem.empty())
        std::cout << "当前ip.txt文件中共有 " << count.lines
                  << " 行IP或IP段.请仔细核对,如数量不对,请检查是否每行一个ip或者ip段." << std::endl;
    else
        std::cout << count.problem << std::endl;
    std::cout << std::endl;
}

void WriteMenu()
{
    std::cout << std::endl
              << "请选择您要执行的操作：" << std::endl
              << "1. 添加规则" << std::endl
              << "2. 删除规则" << std::endl
              << "3. 退出程序" << std::endl;
}

// The part of a run that holds the firewall: COM and the policy for body,
// the top-level failure line when a call failed, the clean-up. The status
// line comes first, always, only when the process lacks rights, or never.
// Returns the exit status, as the run's reporter has it.
enum class StatusLine { Always, WithoutRights, Never };

int RunWithFirewall(StatusLine statusLine, Reporter& report,
                    const std::function<CommandStatus(INetFwPolicy2*, Reporter&)>& body)
{
    // Held until the clean-up when the function returns. The console's
    // colours are given back last, after every line; the apartment ends
    // after the policy has been released.
    ConsoleColors colors;
    ComApartment apartment;
    ComPtr<INetFwPolicy2> policy;
    const bool admin = IsRunningAsAdmin();
    report.RightsKnown(admin);
    if (statusLine == StatusLine::Always || (statusLine == StatusLine::WithoutRights && !admin))
        WriteStatusLine(colors, admin);
    try {
        apartment = StartApartment(COINIT_APARTMENTTHREADED);
        ThrowIfFailed(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER,
                                       IidOf<INetFwPolicy2>(), policy.put_void()),
                      "CoCreateInstance");
        WatchForInterruption();
        if (body(policy.get(), report) == CommandStatus::Interrupted) {
            report.Interrupted();
            InterruptionHandled();
        }
    } catch (const FirewallException& failure) {
        // The failed call has reported its own line before the throw.
        report.RunFailed(failure.Code());
    } catch (const std::bad_alloc&) {
        // Outside a command (starting, the banner): the run ends, with the line.
        report.OutOfMemory();
    }
    // The policy and the apartment go first: a leak they report comes before
    // the run's last event.
    policy = ComPtr<INetFwPolicy2>();
    apartment = ComApartment();
    report.RunEnded(report.ExitStatus());
    return report.ExitStatus();
}

const char* DirectionName(RuleDirections directions)
{
    switch (directions) {
    case RuleDirections::Inbound: return "in";
    case RuleDirections::Outbound: return "out";
    case RuleDirections::Both: return "both";
    }
    return "in";
}

// What --json says the run was asked: the command and the options it takes,
// as they were given or default.
nlohmann::json JsonHead(const CommandRequest& request)
{
    const Command& command = *request.command;
    nlohmann::json options = nlohmann::json::object();
    const RuleSettings& settings = request.settings;
    if (Has(command.takes, Direction)) options["direction"] = DirectionName(settings.directions);
    if (Has(command.takes, Protocol))
        options["protocol"] = settings.protocol == NET_FW_IP_PROTOCOL_TCP   ? "tcp"
                              : settings.protocol == NET_FW_IP_PROTOCOL_UDP ? "udp"
                                                                            : "any";
    if (Has(command.takes, Action)) options["action"] = settings.action == NET_FW_ACTION_BLOCK ? "block" : "allow";
    if (Has(command.takes, Ports))
        options["ports"] = settings.portText == "*" ? std::string("all") : Utf8Of(DecodeAnsi(settings.portText));
    if (Has(command.takes, PerRule)) options["perRule"] = settings.addressesPerRule;
    if (Has(command.takes, File)) options["file"] = Utf8Of(DecodeCodePage936(ShownFileName(request.file)));
    if (Has(command.takes, WhatIf)) options["whatIf"] = request.whatIf;
    if (Has(command.takes, AllowAny)) options["allowAny"] = settings.allowAny;
    if (Has(command.takes, Addresses)) options["addresses"] = request.listAddresses;
    return {{"tool", "vek-firewall"}, {"version", VEK_VERSION_TEXT}, {"command", Utf8Of(command.name)},
            {"options", std::move(options)}};
}

// Where a command was asked for: at the menu, whose answers come from
// standard input, or on the command line, which never reads it.
enum class AskedAt { Menu, CommandLine };

// Runs a command. Memory running out in it ends the command, not the run:
// everything it held is given back by the time the exception arrives here,
// so the line can be written. At the menu, the rest of the answers' line is
// dropped and the menu follows; a command line ends at once.
CommandStatus Guarded(AskedAt asked, Reporter& report, const std::function<CommandStatus()>& command)
{
    try {
        return command();
    } catch (const std::bad_alloc&) {
        report.OutOfMemory();
        if (asked == AskedAt::Menu) DiscardRestOfLine();
        return CommandStatus::ProblemReported;
    }
}

// Menu choice 1: what the add needs before it runs (the policy's answer, the
// address file read afresh and checked), the questions, then the add command
// as the command line runs it. After any problem before
// the add, and after one it reports, what the user typed ahead was meant for
// questions that are not asked now: it must not reach the menu.
CommandStatus AskAndAdd(INetFwPolicy2* policy, std::int32_t& ruleCounter, Reporter& report)
{
    CommandRequest request = RequestFor(L"add");
    std::optional<AddressList> addresses;
    if (!PrepareCommand(policy, request, addresses, report) || !AskSettings(request.settings, report)) {
        if (InterruptionRequested()) return CommandStatus::Interrupted;
        DiscardRestOfLine();
        return CommandStatus::ProblemReported;
    }
    const CommandStatus status = RunCommand(policy, request, &*addresses, ruleCounter, report);
    if (status == CommandStatus::ProblemReported) DiscardRestOfLine();
    return status;
}

// The banner and the menu until the user leaves or input ends.
CommandStatus RunMenu(INetFwPolicy2* policy, Reporter& report)
{
    // Rule numbers go on from one add command to the next.
    std::int32_t ruleCounter = 0;
    std::int32_t menuChoice = 0;
    const IpFileCount count = CountIpFileLines(IpFileName);
    WriteBanner(count);
    // The banner's line in place of the count says why the file could not be counted.
    if (!count.problem.empty()) report.ProblemWrittenElsewhere();
    for (bool running = true; running;) {
        WriteMenu();
        const ReadStatus read = ReadInteger(menuChoice);
        if (read != ReadStatus::Ok && InterruptedWhileReading()) return CommandStatus::Interrupted;
        if (read == ReadStatus::EndOfInput) break;  // nobody left to answer: leave as choice 3 does
        CommandStatus status = CommandStatus::Done;
        if (read == ReadStatus::Ok && menuChoice == 1) {
            status = Guarded(AskedAt::Menu, report, [&] { return AskAndAdd(policy, ruleCounter, report); });
        } else if (read == ReadStatus::Ok && menuChoice == 2) {
            status = Guarded(AskedAt::Menu, report, [&] {
                return PrepareAndRunCommand(policy, RequestFor(L"delete"), ruleCounter, report);
            });
        } else if (read == ReadStatus::Ok && menuChoice == 3) {
            running = false;
        } else {
            report.InvalidInput();
            DiscardRestOfLine();  // a stray word must not start a command
        }
        if (status == CommandStatus::Interrupted) return status;
    }
    std::cout << "您已退出防火墙操作。" << std::endl;
    return CommandStatus::Done;
}

// A run in the console's session, which is made first so that it ends last:
// for the interactive tool, a window of the program's own waits for Enter
// after every line of the run, the line for running out of memory before the
// first line among them.
int RunInConsole(EndOfRun end, const std::function<int()>& run)
{
    std::optional<ConsoleSession> console;
    try {
        console.emplace(end);
        return run();
    } catch (const std::bad_alloc&) {
        // Before the first line, or in the console's own set-up.
        Reporter::Current().OutOfMemory();
        return 1;
    }
}

}  // namespace

int RunProgram()
{
    return RunInConsole(EndOfRun::Pause, [] {
        Reporter report;
        return RunWithFirewall(StatusLine::Always, report, RunMenu);
    });
}

int RunCommandLine(const std::vector<ProgramArgument>& arguments)
{
    return RunInConsole(EndOfRun::Leave, [&] {
        const CommandRequest request = ParseCommandLine(arguments);
        switch (request.kind) {
        case CommandKind::Help: std::cout << UsageText() << std::flush; return 0;
        case CommandKind::Version: std::cout << "vek-firewall " VEK_VERSION_TEXT << std::endl; return 0;
        case CommandKind::UsageError:
            std::cerr << "vek-firewall: " << request.problem << std::endl << "用法: vek-firewall --help" << std::endl;
            return UsageErrorStatus;
        case CommandKind::Run: break;
        }
        // A preview and a command that only reads need no rights, so the
        // line that asks for them is not written.
        // With --json the rights are a field of the object, not a line.
        const bool needsRights = request.command->changesFirewall && !request.whatIf && !request.json;
        std::optional<Reporter> text;
        std::optional<JsonReporter> json;
        Reporter& reporter = request.json ? static_cast<Reporter&>(json.emplace(JsonHead(request))) : text.emplace();
        return RunWithFirewall(needsRights ? StatusLine::WithoutRights : StatusLine::Never, reporter,
                               [&](INetFwPolicy2* policy, Reporter& report) {
                                   std::int32_t ruleCounter = 0;
                                   return Guarded(AskedAt::CommandLine, report, [&] {
                                       return PrepareAndRunCommand(policy, request, ruleCounter, report);
                                   });
                               });
    });
}
