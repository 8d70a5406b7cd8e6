#pragma once
// What both case runners share, the Linux one and the one for the .exe under
// Wine: what a run of a case was seen to do, the one comparison with the case
// folder's expected files, the mode that writes those files from a run, and
// the summary line.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/CaseFolder.h"

// What a run was seen to do.
struct SeenRun {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error, byte for byte
    int exitStatus = -1;
    std::string rules;  // the rules left in the store, as the lines of a rules file
    // Set when the runner stopped a run that did not end by itself: the
    // seconds it was given.
    std::optional<int> stoppedAfterSeconds;
    // The run's working folder as the program names it in a full path,
    // separator included ("/tmp/x/", "Z:\\tmp\\x\\"). It varies from run to
    // run, so the expected files hold "<work>/" in its place.
    std::string workFolder;
    // What the run made that was not there before it: paths in its working
    // folder (support/CaseFolder.h, FolderListing) and, under Wine, the
    // rules key when the case seeded none. Checked for a makes-nothing case.
    std::vector<std::string> made = {};
};

// The line end each program writes: the Linux program LF, the .exe CR LF.
inline constexpr std::string_view LinuxLineEnd = "\n";
inline constexpr std::string_view WindowsLineEnd = "\r\n";

// Empty when the run did what the case expects: standard output the case's
// stdout in code page 936 with each LF written as lineEnd, standard error
// the case's stderr in the same way (nothing, for a case without one), the
// exit status, the rules, and, for a makes-nothing case, that it made nothing. Otherwise every difference,
// followed by what the program wrote: its exit status, its standard error and
// its standard output as UTF-8 (as a diff against the expected text when the
// two differ).
std::string CaseProblems(const TranscriptCase& c, const SeenRun& run, std::string_view lineEnd);

// True when VEK_TRANSCRIPTS_WRITE=1 asks the runners to write each case's
// stdout, rules and exit-status files from what the program did instead of
// comparing.
bool WritingExpectedFiles();

// Writes the case's stdout (UTF-8, lineEnd back to LF), stderr, rules and
// exit-status files from the run; an empty stderr, a rules file without
// rules and an exit status of 0 are removed, as those are the defaults. A run
// that was stopped, or that wrote to standard error without arguments (the
// interactive tool writes nothing there), writes nothing: the returned text says why
// (empty when the files were written).
std::string WriteExpectedFiles(const TranscriptCase& c, const SeenRun& run, std::string_view lineEnd);

// How the cases of one runner ended, for the summary both print.
class CaseTally {
public:
    void Passed() { ++passed_; }
    void Failed(const std::string& name) { failed_.push_back(name); }
    // Only the first line of reason is kept.
    void Skipped(const std::string& name, std::string_view reason);

    bool AnyFailed() const { return !failed_.empty(); }

    // Each failed case by name, each skipped one with its reason, then
    // "N passed, M failed, K skipped".
    std::string Summary() const;

private:
    int passed_ = 0;
    std::vector<std::string> failed_;
    std::vector<std::string> skipped_;  // "name: reason"
};
