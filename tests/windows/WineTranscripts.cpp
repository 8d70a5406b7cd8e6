// vek-wine-transcripts: runs every end-to-end case folder against the Windows
// .exe under Wine, in a prefix where the stand-in DLL serves the firewall.
//
//   vek-wine-transcripts EXE RULE_REGISTRY_EXE [CASES_FOLDER]
//
// WINEPREFIX names the prefix (made by standin-prefix.sh), shared by every
// case: before each case the rules key is cleared and seeded by
// rule-registry.exe, and read back by it after the run. The wineserver should
// be kept running for the whole suite (wineserver -p), or each case pays for
// its start, and the session started by a program whose standard handles are
// not pipes: Wine's services keep the handles of the program that started
// them, and the runner would wait for those pipes to close. LOCPATH may name
// a folder of compiled locales: a case's ANSI code page is chosen by LC_ALL
// (936 zh_CN.UTF-8, 1252 en_US.UTF-8), and Wine needs the locale to exist to
// pass non-ASCII environment values on. WINE names the wine command (default:
// wine on PATH); VEK_WINE_TIMEOUT the seconds one Wine run may take (default
// 120). run-transcripts-under-wine.sh sets all of this up.
//
// Prints one block per failing case, one line per skipped case with its
// reason, a note for each set-up run of rule-registry.exe that needed another
// try, then "N passed, M failed, K skipped"; exits 1 when any case failed.
#include "support/CaseFolder.h"
#include "support/ChildProcess.h"
#include "support/CodePage936.h"
#include "support/TextDiff.h"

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
    std::string timeoutSeconds;
    std::string exe;
    std::string registryTool;
    fs::path cases;
    fs::path scratch;
};

// timeout's exit status for a command it had to stop.
constexpr int TimedOut = 124;

const std::map<int, std::string> LocaleForCodePage = {{936, "zh_CN.UTF-8"}, {1252, "en_US.UTF-8"}};

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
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

    // The problems of this case, empty when it passed.
    std::string Problems()
    {
        Registry("seed", FormatRules(case_.seed));

        std::map<std::string, std::string> environment = BaseEnvironment();
        environment["VEK_FIREWALL_ADMIN"] = "1";
        environment["VEK_FIREWALL_FAULTS"] = "";
        for (const auto& [name, value] : case_.environment) environment[name] = value;
        const ToolResult run = Wine(setup_.exe, case_.arguments, environment, case_.stdinBytes);

        std::string problems;
        const std::string expected = Utf8ToCodePage936(case_.expectedStdout);
        const std::string actual = ReplaceAll(run.out, "\r\n", "\n");
        if (actual != expected)
            problems +=
                "standard output differs (as UTF-8):\n" + LineDiff(case_.expectedStdout, CodePage936ToUtf8(actual));
        const std::string errors = ReplaceAll(run.err, "\r\n", "\n");
        if (errors != Utf8ToCodePage936(case_.expectedStderr))
            problems += "standard error differs (as UTF-8):\n" +
                        LineDiff(case_.expectedStderr, CodePage936ToUtf8(errors));
        if (run.exitCode == TimedOut)
            problems += "the run did not end within " + setup_.timeoutSeconds + " s and was stopped\n";
        else if (run.exitCode != case_.expectedExitStatus)
            problems += "exit status " + std::to_string(run.exitCode) + ", expected " +
                        std::to_string(case_.expectedExitStatus) + "\n";
        std::string stored;
        try {
            stored = Registry("dump", "");
        } catch (const std::exception& failure) {
            return problems + failure.what();  // with what the run itself showed
        }
        const std::string expectedRules = FormatRules(case_.expectedRules);
        if (stored != expectedRules)
            problems += "the rules in the registry differ:\n" + LineDiff(expectedRules, stored);
        return problems;
    }

private:
    std::map<std::string, std::string> BaseEnvironment() const
    {
        return {{"WINEDEBUG", "-all"}, {"LC_ALL", locale_}};
    }

    ToolResult Wine(const std::string& program, std::vector<std::string> arguments,
                    const std::map<std::string, std::string>& environment, std::string_view input) const
    {
        arguments.insert(arguments.begin(), {"--kill-after=5", setup_.timeoutSeconds, setup_.wine, program});
        return RunProcess(setup_.timeout, arguments, work_, environment, input);
    }

    // Runs rule-registry.exe; its output, or an exception naming its failure.
    // Both of its commands may be run again (seed clears the key first, dump
    // only reads), so a failed run is tried again, with Wine's error messages
    // on: a run under Wine has been seen to end with status 1 and no word at
    // all. A try that failed, and anything written on standard error, is kept
    // as a note for the summary.
    std::string Registry(const std::string& command, const std::string& input)
    {
        constexpr int Tries = 3;
        std::string report;
        for (int attempt = 1; attempt <= Tries; ++attempt) {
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
        throw std::runtime_error("rule-registry " + command + " failed " + std::to_string(Tries) + " times:\n" +
                                 report);
    }

    const Setup& setup_;
    const TranscriptCase& case_;
    std::string locale_;
    fs::path work_;
    std::vector<std::string> notes_;

public:
    // What went wrong in the test set-up without failing the case.
    const std::vector<std::string>& Notes() const { return notes_; }
};

// The first line of a reason file, for the summary.
std::string FirstLine(const std::string& text)
{
    const std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "(no reason given)" : line;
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
    const char* limit = std::getenv("VEK_WINE_TIMEOUT");
    setup.timeoutSeconds = limit && *limit ? limit : "120";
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

    int passed = 0, failed = 0;
    std::vector<std::pair<std::string, std::string>> skipped;
    std::vector<std::pair<std::string, std::string>> notes;
    for (const fs::path& folder : CaseFolders(setup.cases)) {
        std::string problems;
        try {
            const TranscriptCase c = LoadCase(folder);
            if (c.linuxOnly) {
                skipped.emplace_back(c.name, FirstLine(*c.linuxOnly));
                continue;
            }
            CaseRun run(setup, c);
            problems = run.Problems();
            for (const std::string& note : run.Notes()) notes.emplace_back(c.name, note);
        } catch (const std::exception& problem) {
            problems = std::string(problem.what()) + '\n';
        }
        if (problems.empty()) {
            ++passed;
        } else {
            ++failed;
            std::cout << "FAIL " << folder.filename().string() << '\n' << problems << std::flush;
        }
    }
    std::error_code ignored;
    fs::remove_all(setup.scratch, ignored);

    if (!skipped.empty()) {
        std::cout << skipped.size() << " skipped, as they cannot hold under Wine:\n";
        for (const auto& [name, reason] : skipped) std::cout << "  " << name << ": " << reason << '\n';
    }
    for (const auto& [name, note] : notes) std::cout << "note on " << name << ": " << note;
    std::cout << passed << " passed, " << failed << " failed";
    if (!skipped.empty()) std::cout << ", " << skipped.size() << " skipped";
    std::cout << '\n';
    return failed == 0 ? 0 : 1;
}
