// vek-wine-transcripts: runs every end-to-end case folder against the Windows
// .exe under Wine, in a prefix where the stand-in DLL serves the firewall.
//
//   vek-wine-transcripts EXE RULE_REGISTRY_EXE [CASES_FOLDER]
//
// Each case is checked by the case checker both runners share
// (support/CaseCheck.h), the .exe's CR LF line ends expected; with
// VEK_TRANSCRIPTS_WRITE=1 it writes the cases' expected files instead, as the
// Linux runner does.
//
// WINEPREFIX names the prefix (made by standin-prefix.sh), shared by every
// case: before each case the rules key is cleared and seeded by
// rule-registry.exe (removed, for a case without seed), and read back by it
// after the run. The wineserver should
// be kept running for the whole suite (wineserver -p), or each case pays for
// its start, and the session started by a program whose standard handles are
// not pipes: Wine's services keep the handles of the program that started
// them, and the runner would wait for those pipes to close. LOCPATH may name
// a folder of compiled locales: a case's ANSI code page is chosen by LC_ALL
// (936 zh_CN.UTF-8, 1252 en_US.UTF-8), and Wine needs the locale to exist to
// pass non-ASCII environment values on. WINE names the wine command (default:
// wine on PATH); VEK_WINE_TIMEOUT the seconds one Wine run may take (default
// 120); VEK_WINE_SETUP_TRIES how often a set-up run of rule-registry.exe is
// tried (default 3), as tests/windows/lib.sh tries its set-up steps.
// run-transcripts-under-wine.sh sets all of this up.
//
// Prints one block per failing case, a note for each set-up run of
// rule-registry.exe that needed another try, then the summary: each skipped
// case with its reason, each failed one, and "N passed, M failed, K
// skipped"; exits 1 when any case failed.
#include "support/CaseCheck.h"
#include "support/CaseFolder.h"
#include "support/ChildProcess.h"

#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Setup {
    std::string wine;
    std::string timeout;
    int timeoutSeconds = 120;
    int setupTries = 3;
    std::string exe;
    std::string registryTool;
    fs::path cases;
    fs::path scratch;
};

// The stand-in's store, as a makes-nothing case names it when a run made it.
constexpr char RulesKeyName[] = "HKLM\\Software\\Vek\\FirewallStandIn\\Rules";

// timeout's exit status for a command it had to stop.
constexpr int TimedOut = 124;

const std::map<int, std::string> LocaleForCodePage = {{936, "zh_CN.UTF-8"}, {1252, "en_US.UTF-8"}};

// A folder as a program under Wine names it: Wine's drive Z: is the root.
std::string WindowsName(const fs::path& folder)
{
    std::string name = "Z:" + fs::canonical(folder).string() + "/";
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

class CaseRun {
public:
    CaseRun(const Setup& setup, const TranscriptCase& c) : setup_(setup), case_(c)
    {
        const auto locale = LocaleForCodePage.find(c.ansiCodePage);
        if (locale == LocaleForCodePage.end())
            throw std::runtime_error("no locale known for ANSI code page " + std::to_string(c.ansiCodePage));
        locale_ = locale->second;
        work_ = setup.scratch / c.name;
        fs::remove_all(work_);
        fs::create_directories(work_);
        PlaceCaseFiles(c, work_);
    }
    ~CaseRun()
    {
        std::error_code ignored;
        fs::remove_all(work_, ignored);
    }
    CaseRun(const CaseRun&) = delete;
    CaseRun& operator=(const CaseRun&) = delete;

    // What the .exe was seen to do on this case.
    SeenRun Run()
    {
        Registry(SeedCommand(), FormatRules(case_.seed));
        const std::vector<std::string> placed = FolderListing(work_);

        std::map<std::string, std::string> environment = BaseEnvironment();
        environment["VEK_FIREWALL_ADMIN"] = "1";
        environment["VEK_FIREWALL_FAULTS"] = "";
        for (const auto& [name, value] : case_.environment) environment[name] = value;
        ToolResult run = Wine(setup_.exe, case_.arguments, environment, case_.stdinBytes);
        // The program writes a line on every path it can take (the status
        // line, a usage error), so a failed run with no word at all is Wine
        // failing to start it, as rule-registry.exe has been seen to: it
        // changed nothing, and is made again, with a note for the summary.
        for (int attempt = 2; attempt <= setup_.setupTries && NeverStarted(run); ++attempt) {
            notes_.push_back("the program ended with status " + std::to_string(run.exitCode) +
                             " and wrote nothing; run again (try " + std::to_string(attempt) + ")\n");
            Registry(SeedCommand(), FormatRules(case_.seed));
            run = Wine(setup_.exe, case_.arguments, environment, case_.stdinBytes);
        }
        SeenRun seen{run.out, run.err, run.exitCode, "", {}, WindowsName(work_)};
        if (run.exitCode == TimedOut) seen.stoppedAfterSeconds = setup_.timeoutSeconds;
        if (case_.makesNothing) {
            seen.made = MadeSince(placed, FolderListing(work_));
            // Without a seed there was no rules key before the run.
            if (case_.seed.empty() && Registry("key", "") != "absent\n") seen.made.push_back(RulesKeyName);
        }
        try {
            seen.rules = Registry("dump", "");
        } catch (const std::exception& failure) {
            rulesUnread_ = failure.what();
        }
        return seen;
    }

    // Why the rules could not be read after the run, empty when they were.
    const std::string& RulesUnread() const { return rulesUnread_; }

private:
    static bool NeverStarted(const ToolResult& run)
    {
        return run.exitCode != 0 && run.exitCode != TimedOut && run.out.empty() && run.err.empty();
    }

    std::map<std::string, std::string> BaseEnvironment() const
    {
        return {{"WINEDEBUG", "-all"}, {"LC_ALL", locale_}};
    }

    ToolResult Wine(const std::string& program, std::vector<std::string> arguments,
                    const std::map<std::string, std::string>& environment, std::string_view input) const
    {
        arguments.insert(arguments.begin(), {"--kill-after=5", std::to_string(setup_.timeoutSeconds), setup_.wine, program});
        return RunProcess(setup_.timeout, arguments, work_, environment, input);
    }

    // A case's seed goes into rule keys of the earlier shape with
    // seed-earlier.
    std::string SeedCommand() const { return case_.earlierStore ? "seed-earlier" : "seed"; }

    // Runs rule-registry.exe; its output, or an exception naming its failure.
    // Both of its commands may be run again (seed clears the key first, dump
    // only reads), so a failed run is tried again, with Wine's error messages
    // on: a run under Wine has been seen to end with status 1 and no word at
    // all. A try that failed, and anything written on standard error, is kept
    // as a note for the summary.
    std::string Registry(const std::string& command, const std::string& input)
    {
        std::string report;
        for (int attempt = 1; attempt <= setup_.setupTries; ++attempt) {
            std::map<std::string, std::string> environment = BaseEnvironment();
            // Starting with -all also keeps Debian's wine script from its hint about wine32.
            if (attempt > 1) environment["WINEDEBUG"] = "-all,err+all";
            const ToolResult run = Wine(setup_.registryTool, {command}, environment, input);
            if (run.exitCode != 0 || !run.err.empty())
                report += "  try " + std::to_string(attempt) + ": exit status " + std::to_string(run.exitCode) +
                          ", standard error: " + (run.err.empty() ? "(empty)\n" : "\n" + run.err) +
                          (run.out.empty() || run.exitCode == 0 ? "" : "  standard output:\n" + run.out);
            if (run.exitCode == 0) {
                if (!report.empty()) notes_.push_back("rule-registry " + command + ":\n" + report);
                return run.out;
            }
        }
        throw std::runtime_error("rule-registry " + command + " failed " + std::to_string(setup_.setupTries) + " times:\n" +
                                 report);
    }

    const Setup& setup_;
    const TranscriptCase& case_;
    std::string locale_;
    fs::path work_;
    std::vector<std::string> notes_;
    std::string rulesUnread_;

public:
    // What went wrong in the test set-up without failing the case.
    const std::vector<std::string>& Notes() const { return notes_; }
};

// A whole number of at least 1 from the environment, or the default.
int Count(const char* variable, int byDefault)
{
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return byDefault;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 1 || value > 100000)
        throw std::runtime_error(std::string(variable) + " is not a whole number of at least 1: " + text);
    return static_cast<int>(value);
}

std::string FindOnPath(const std::string& command, const std::string& installedBy)
{
    if (command.find('/') != std::string::npos) return command;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const fs::path candidate = fs::path(std::string(dirs.substr(0, colon))) / command;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    throw std::runtime_error("cannot find " + command + " on PATH (" + installedBy + ")");
}

Setup ReadSetup(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
        throw std::runtime_error("usage: vek-wine-transcripts EXE RULE_REGISTRY_EXE [CASES_FOLDER]");
    if (std::getenv("WINEPREFIX") == nullptr) throw std::runtime_error("WINEPREFIX is not set");
    Setup setup;
    setup.exe = fs::absolute(argv[1]).string();
    setup.registryTool = fs::absolute(argv[2]).string();
    setup.cases = argc == 4 ? fs::path(argv[3]) : fs::path(VEK_TRANSCRIPTS_DIR);
    for (const std::string& file : {setup.exe, setup.registryTool})
        if (!fs::is_regular_file(file)) throw std::runtime_error("no such file: " + file);
    const char* wine = std::getenv("WINE");
    setup.wine = FindOnPath(wine && *wine ? wine : "wine", "scripts/install-deps.sh windows installs it");
    setup.timeout = FindOnPath("timeout", "from coreutils");
    setup.timeoutSeconds = Count("VEK_WINE_TIMEOUT", 120);
    setup.setupTries = Count("VEK_WINE_SETUP_TRIES", 3);
    for (const auto& [page, name] : LocaleForCodePage) {
        const locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), nullptr);
        if (locale == nullptr)
            throw std::runtime_error("the locale " + name + " is missing (make it with localedef and point LOCPATH "
                                     "to it; run-transcripts-under-wine.sh does)");
        freelocale(locale);
    }
    std::string pattern = (fs::temp_directory_path() / "vek-wine-cases-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    setup.scratch = pattern;
    return setup;
}

}  // namespace

int main(int argc, char** argv)
{
    Setup setup;
    try {
        setup = ReadSetup(argc, argv);
    } catch (const std::exception& problem) {
        std::cerr << "vek-wine-transcripts: " << problem.what() << '\n';
        return 2;
    }

    CaseTally tally;
    std::vector<std::pair<std::string, std::string>> notes;
    for (const fs::path& folder : CaseFolders(setup.cases)) {
        const std::string name = folder.filename().string();
        std::string problems;
        try {
            const TranscriptCase c = LoadCase(folder);
            if (c.linuxOnly) {
                tally.Skipped(c.name, *c.linuxOnly);
                continue;
            }
            CaseRun run(setup, c);
            SeenRun seen = run.Run();
            for (const std::string& note : run.Notes()) notes.emplace_back(c.name, note);
            if (!run.RulesUnread().empty()) {
                // The rest is still checked, to show what the run itself did.
                problems = run.RulesUnread() + "so the rules were not compared\n";
                seen.rules = FormatRules(c.expectedRules);
                problems += CaseProblems(c, seen, WindowsLineEnd);
            } else if (WritingExpectedFiles()) {
                problems = WriteExpectedFiles(c, seen, WindowsLineEnd);
                if (problems.empty()) {
                    tally.Skipped(c.name, "wrote the expected files from this run");
                    continue;
                }
            } else {
                problems = CaseProblems(c, seen, WindowsLineEnd);
            }
        } catch (const std::exception& problem) {
            problems = std::string(problem.what()) + '\n';
        }
        if (problems.empty()) {
            tally.Passed();
        } else {
            tally.Failed(name);
            std::cout << "FAIL " << name << '\n' << problems << std::flush;
        }
    }
    std::error_code ignored;
    fs::remove_all(setup.scratch, ignored);

    for (const auto& [name, note] : notes) std::cout << "note on " << name << ": " << note;
    std::cout << tally.Summary();
    return tally.AnyFailed() ? 1 : 0;
}
