// The whole program in this process, against the stand-in's store.
//
// Input: IP-FILE "\n%%\n" STDIN ["\n%%\n" FAULTS]. Without the first marker
// there is no ip.txt and the whole input is standard input. FAULTS is a fault
// list as VEK_FIREWALL_FAULTS takes it (only failure codes are kept, as a real
// call never succeeds without its result); a leading '!' runs without the
// administrator privilege.
//
// Every run must end with the leave line or the failure line, and hold to the
// checks of support/RunChecks.h, which the fault sweep shares: exit with 1
// exactly when it wrote a line that reports a problem, release every COM
// object and string, and leave the store sound: rules that are not the
// tool's untouched, the tool's new rules numbered in order, each holding
// consecutive entries of the address file, and the count lines matching the
// rules that came and went.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "frontend/ProgramDriver.h"
#include "platform/linux/com/Accounting.h"
#include "standin/ObjectCount.h"
#include "standin/Faults.h"
#include "support/ConsoleLines.h"
#include "support/RunChecks.h"
#include "support/StoreDatabase.h"

namespace {

constexpr std::string_view Marker = "\n%%\n";

void ApplyFaults(std::string_view text)
{
    std::vector<FaultRule> kept;
    const FaultList list = ParseFaultList(text);
    if (list.ok())
        for (const FaultRule& rule : list.rules)
            if (rule.result < 0) kept.push_back(rule);
    SetActiveFaults(std::move(kept));
}

struct Setup {
    std::string dir, store, ipFile;
    int home = -1;  // the folder libFuzzer was started in, for its relative paths
};

// The program reads ip.txt from the working folder; libFuzzer's own paths
// (corpus, artifacts) are relative to the folder it started in.
class WorkingFolder {
public:
    explicit WorkingFolder(const Setup& setup) : setup_(setup)
    {
        if (chdir(setup.dir.c_str()) != 0) fuzz::Fail("chdir", setup.dir);
    }
    ~WorkingFolder()
    {
        if (fchdir(setup_.home) != 0) fuzz::Fail("fchdir back");
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    const Setup& setup_;
};

const Setup& Prepare()
{
    static const Setup setup = [] {
        Setup made;
        made.dir = fuzz::ScratchDir().string();
        made.store = made.dir + "/rules.db";
        made.ipFile = made.dir + "/ip.txt";
        setenv("VEK_FIREWALL_STORE", made.store.c_str(), 1);
        made.home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (made.home < 0) fuzz::Fail("cannot open the working folder");
        return made;
    }();
    return setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Setup& setup = Prepare();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::string_view ipPart, stdinPart = input, faultPart;
    bool hasIpFile = false;
    if (const std::size_t split = input.find(Marker); split != std::string_view::npos) {
        hasIpFile = true;
        ipPart = input.substr(0, split);
        stdinPart = input.substr(split + Marker.size());
        if (const std::size_t next = stdinPart.find(Marker); next != std::string_view::npos) {
            faultPart = stdinPart.substr(next + Marker.size());
            stdinPart = stdinPart.substr(0, next);
        }
    }
    const bool admin = faultPart.empty() || faultPart.front() != '!';
    if (!admin) faultPart.remove_prefix(1);

    runchecks::ResetStore(setup.store);
    const runchecks::Rows before = StoreDatabase(setup.store).RulesWithIds();
    if (hasIpFile)
        fuzz::WriteFile(setup.ipFile, ipPart);
    else
        unlink(setup.ipFile.c_str());
    setenv("VEK_FIREWALL_ADMIN", admin ? "1" : "0", 1);
    ApplyFaults(faultPart);

    const long objectsBefore = LiveObjects(), stringsBefore = LiveStrings();
    std::istringstream in{std::string(stdinPart)};
    std::ostringstream out;
    std::streambuf* savedIn = std::cin.rdbuf(in.rdbuf());
    std::streambuf* savedOut = std::cout.rdbuf(out.rdbuf());
    std::cin.clear();
    int exitCode = -1;
    {
        WorkingFolder working(setup);
        exitCode = RunProgram();
    }
    std::wcout.flush();
    std::cout.flush();
    std::cin.rdbuf(savedIn);
    std::cout.rdbuf(savedOut);
    std::cin.clear();
    std::cout.clear();
    SetActiveFaults({});

    const std::string transcript = out.str();

    // The run ends with leaving or with the failure line, and nothing after it.
    const std::size_t lastLine = transcript.rfind('\n', transcript.size() >= 2 ? transcript.size() - 2 : 0);
    const std::string_view last = std::string_view(transcript).substr(lastLine == std::string::npos ? 0 : lastLine + 1);
    fuzz::Check(last == LeaveLine || last.substr(0, FailureLineStart.size()) == FailureLineStart,
                "run did not end with the leave or failure line", std::string(last));

    StoreDatabase db(setup.store);
    const std::string integrity = db.IntegrityCheck();
    fuzz::Check(integrity == "ok", "store integrity", integrity);

    runchecks::RunRecord record;
    record.ipFile = ipPart;
    record.typed = stdinPart;
    record.transcript = transcript;
    record.exitCode = exitCode;
    record.objectsLeaked = LiveObjects() - objectsBefore;
    record.stringsLeaked = LiveStrings() - stringsBefore;
    record.before = before;
    record.after = db.RulesWithIds();
    for (const std::string& problem : runchecks::RunProblems(record)) fuzz::Fail(problem.c_str());
    return 0;
}
