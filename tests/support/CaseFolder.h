#pragma once
// An end-to-end case as a folder of plain files (tests/transcripts/README.md
// says what each file holds). Both runners, the Linux one and the one for the
// .exe under Wine, read cases through this one reader.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One rule as a case file writes it: text fields in UTF-8.
struct CaseRule {
    std::string name, description, grouping;
    int action = 1, direction = 1, enabled = 1, protocol = 256;
    std::string localPorts = "*", remoteAddresses = "*";
    std::int64_t profiles = 2147483647;
    std::string interfaceTypes = "All";
    // The fields after the first eleven, which a line may leave out.
    std::string remotePorts = "*", localAddresses = "*";
    std::string applicationName, serviceName;  // empty: none
    int edgeTraversal = 0;

    bool operator==(const CaseRule&) const = default;
};

// The line of a rule: eleven tab-separated fields, then those of the last
// five up to the last that is not its default; control characters and
// backslashes escaped. So a rule whose last five fields are all defaults is
// written with eleven, as before they were kept.
std::string FormatRuleLine(const CaseRule& rule);

// Shows a rule as its line in test messages.
void PrintTo(const CaseRule& rule, std::ostream* os);

// Reads a rule line. A seed line may stop after any field; the rest take the
// defaults above. An expected-rules line must have the first eleven, and may
// stop after any field from there. Throws std::runtime_error naming what is
// wrong.
CaseRule ParseRuleLine(std::string_view line, bool mayBeShort);

struct TranscriptCase {
    std::string name;  // the folder's name
    std::filesystem::path folder;
    std::string stdinBytes;
    std::vector<std::string> arguments;  // UTF-8, after the program's name
    std::optional<std::filesystem::path> ipFile;  // a file or a folder to put as ip.txt
    std::optional<std::filesystem::path> files;   // a folder whose content goes into the working folder
    std::vector<std::pair<std::string, std::string>> environment;  // an empty value unsets
    std::vector<CaseRule> seed;
    std::string expectedStdout;  // UTF-8, LF line ends
    std::string expectedStderr;  // UTF-8, LF line ends; empty when the case has no stderr file
    std::vector<CaseRule> expectedRules;
    int expectedExitStatus = 0;
    int ansiCodePage = 936;
    // Why the seed is put in a store of the shape an earlier version made,
    // before the last five fields were kept: the eleven-column table on
    // Linux, rule keys without their five values under Wine.
    std::optional<std::string> earlierStore;
    std::optional<std::string> makesNothing;  // why the run must make nothing (no store, no file)
    std::optional<std::string> linuxOnly;    // why the .exe cannot run it
    std::optional<std::string> windowsOnly;  // why the Linux program cannot run it
};

// Reads one case folder. Throws std::runtime_error for a folder that breaks
// the format (a missing stdin or stdout, a malformed line, an unknown file).
TranscriptCase LoadCase(const std::filesystem::path& folder);

// Every case folder under root, sorted by name.
std::vector<std::filesystem::path> CaseFolders(const std::filesystem::path& root);

// The rules as the lines of a rules file, for comparing and for messages.
std::string FormatRules(const std::vector<CaseRule>& rules);

// Puts the case's ip.txt and files into the (empty) working folder of a run.
void PlaceCaseFiles(const TranscriptCase& c, const std::filesystem::path& workDir);

// Every file and folder under folder, as paths relative to it with '/'
// between names, sorted: taken before and after a run, what the run made.
std::vector<std::string> FolderListing(const std::filesystem::path& folder);

// The entries of after that before does not hold (both sorted).
std::vector<std::string> MadeSince(const std::vector<std::string>& before, const std::vector<std::string>& after);
