#include "support/CaseCheck.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "support/CodePage936.h"
#include "support/TextDiff.h"

namespace fs = std::filesystem;

namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    if (from == to) return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The run's time in a --json object, which differs from run to run, as
// "<time>": only a time of exactly the form the object gives it, so that a
// time of another form still differs from the expected output.
std::string NormalTimes(std::string text)
{
    static const std::regex time(R"("time":"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")");
    return std::regex_replace(text, time, R"("time":"<time>")");
}

// Standard output with the working folder written as "<work>/", also as a
// --json string holds it (each backslash escaped), and a --json run's time
// as "<time>".
std::string NormalOutput(const SeenRun& run)
{
    if (run.workFolder.empty()) return NormalTimes(run.out);
    const std::string inJson = ReplaceAll(run.workFolder, "\\", "\\\\");
    return NormalTimes(ReplaceAll(ReplaceAll(run.out, run.workFolder, "<work>/"), inJson, "<work>/"));
}

std::string FirstLine(std::string_view text)
{
    const std::string line(text.substr(0, text.find('\n')));
    return line.empty() ? "(no reason given)" : line;
}

// Standard output's problems: a diff as UTF-8 with LF line ends, or, when
// only the line ends differ, a diff that marks each CR.
std::string OutputProblems(const TranscriptCase& c, const SeenRun& run, std::string_view lineEnd)
{
    const std::string expected = ReplaceAll(c.expectedStdout, "\n", lineEnd);
    const std::string out = NormalOutput(run);
    if (out == Utf8ToCodePage936(expected)) return "";
    const std::string written = CodePage936ToUtf8(out);
    const std::string head = "standard output differs from " + (c.folder / "stdout").string();
    const std::string diff = LineDiff(c.expectedStdout, ReplaceAll(written, lineEnd, "\n"));
    if (!diff.empty()) return head + " (as UTF-8; - expected, + written):\n" + diff;
    // Only reached for CR LF: with LF line ends the diff above shows any CR.
    return head + " in its line ends only (each line should end with CR LF):\n" + LineDiff(expected, written);
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Writes the file, or removes it when its content is the default.
void WriteOrRemove(const fs::path& path, const std::string& bytes, const std::string& byDefault)
{
    if (bytes == byDefault)
        fs::remove(path);
    else
        WriteFile(path, bytes);
}

}  // namespace

std::string CaseProblems(const TranscriptCase& c, const SeenRun& run, std::string_view lineEnd)
{
    const std::string output = OutputProblems(c, run, lineEnd);
    std::string problems = output;
    const std::string expectedErr = Utf8ToCodePage936(ReplaceAll(c.expectedStderr, "\n", lineEnd));
    if (run.err != expectedErr)
        problems += c.expectedStderr.empty()
                        ? "standard error is not empty\n"
                        : "standard error differs from " + (c.folder / "stderr").string() + " (as UTF-8):\n" +
                              LineDiff(c.expectedStderr, ReplaceAll(CodePage936ToUtf8(run.err), lineEnd, "\n"));
    if (run.stoppedAfterSeconds)
        problems += "the run did not end within " + std::to_string(*run.stoppedAfterSeconds) + " s and was stopped\n";
    else if (run.exitStatus != c.expectedExitStatus)
        problems += "exit status " + std::to_string(run.exitStatus) + ", expected " +
                    std::to_string(c.expectedExitStatus) + "\n";
    const std::string expectedRules = FormatRules(c.expectedRules);
    if (run.rules != expectedRules)
        problems += "the rules in the store differ from " + (c.folder / "rules").string() +
                    " (- expected, + stored):\n" + LineDiff(expectedRules, run.rules) + "stored:\n" +
                    (run.rules.empty() ? "(none)\n" : run.rules);
    if (c.makesNothing && !run.made.empty()) {
        problems += "the run made what it must not (" + (c.folder / "makes-nothing").string() + "):\n";
        for (const std::string& path : run.made) problems += "  " + path + "\n";
    }
    if (problems.empty()) return problems;

    problems += "what the program wrote: exit status " + std::to_string(run.exitStatus) + "; standard error";
    problems += run.err.empty() ? " empty" : ":\n" + LineDiff("", run.err);
    problems += output.empty() ? "; standard output as expected\n" : "; standard output as in the diff above\n";
    return problems;
}

bool WritingExpectedFiles()
{
    const char* write = std::getenv("VEK_TRANSCRIPTS_WRITE");
    return write != nullptr && std::string(write) == "1";
}

std::string WriteExpectedFiles(const TranscriptCase& c, const SeenRun& run, std::string_view lineEnd)
{
    if (run.stoppedAfterSeconds)
        return "the run did not end within " + std::to_string(*run.stoppedAfterSeconds) +
               " s and was stopped; nothing written\n";
    // Only a command line's usage error writes to standard error: for any
    // other case it is a fault (a leak report), never an expected file.
    if (!run.err.empty() && c.arguments.empty())
        return "the run wrote to standard error; nothing written. Standard error:\n" + LineDiff("", run.err);
    const std::string out = ReplaceAll(NormalOutput(run), lineEnd, "\n");
    const std::string text = CodePage936ToUtf8(out);
    if (Utf8ToCodePage936(text) != out)
        return "standard output is not code page 936 text; nothing written. As read:\n" + text;
    WriteFile(c.folder / "stdout", text);
    WriteOrRemove(c.folder / "stderr", CodePage936ToUtf8(ReplaceAll(run.err, lineEnd, "\n")), "");
    WriteOrRemove(c.folder / "rules", run.rules, "");
    WriteOrRemove(c.folder / "exit-status", std::to_string(run.exitStatus) + "\n", "0\n");
    return "";
}

void CaseTally::Skipped(const std::string& name, std::string_view reason)
{
    skipped_.push_back(name + ": " + FirstLine(reason));
}

std::string CaseTally::Summary() const
{
    std::string summary;
    if (!skipped_.empty()) {
        summary += std::to_string(skipped_.size()) + " skipped:\n";
        for (const std::string& line : skipped_) summary += "  " + line + "\n";
    }
    if (!failed_.empty()) {
        summary += std::to_string(failed_.size()) + " failed:\n";
        for (const std::string& name : failed_) summary += "  " + name + "\n";
    }
    return summary + std::to_string(passed_) + " passed, " + std::to_string(failed_.size()) + " failed, " +
           std::to_string(skipped_.size()) + " skipped\n";
}
