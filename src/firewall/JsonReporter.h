#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "firewall/Reporter.h"

// The reporter of --json: the run's events make one JSON object, written on
// standard output as one line when the run ends (RunEnded), and nothing else
// is written there. docs/command-line.md names its fields and
// docs/vek-firewall-run.schema.json is its schema. Every line the text form
// would have written is kept in "messages", so that nothing a person would
// read is lost; the events with a structure of their own (a change, a refused
// line, a failed call, a listed rule) are fields too. Texts are exact: a
// rule's name and an address as the firewall gives them, an entry of the
// file decoded from the ANSI code page (a byte that is not valid there as
// U+FFFD); the line is written with every character outside ASCII escaped
// (\uXXXX), so that it is the same bytes in UTF-8 and in code page 936 and
// reaches a console unchanged.
class JsonReporter final : public Reporter {
public:
    // head holds what the run was asked: "command", "options"; "time" and
    // the rest are added here.
    explicit JsonReporter(nlohmann::json head);

    // The object as it stands, as one line (no line end).
    std::string Line() const;

    void CallFailed(const char* call, std::int32_t code) override;
    void RunFailed(std::int32_t code) override;
    void Interrupted() override;
    void NameUnreadable(std::int32_t code) override;
    void NulInFile(std::string_view file, std::uint64_t line) override;
    void EntryRefused(std::string_view file, std::uint64_t line, std::string_view entry) override;
    void MoreEntriesRefused(std::uint64_t count) override;
    void EveryAddressEntry(std::string_view file, std::uint64_t line, std::string_view entry) override;
    void MoreEveryAddressEntries(std::uint64_t count) override;
    void RemoveRefused(std::wstring_view name, std::int32_t code) override;
    void RightsKnown(bool admin) override;
    void RuleChanged(const RuleChange& change) override;
    bool WantsRuleDetails() const override { return true; }
    void ListedRule(const ListedRuleState& rule) override;
    void RunEnded(int exitStatus) override;

private:
    void Refused(std::uint64_t line, std::string_view entry, const char* reason);

    std::string lines_;  // the text lines, code page 936
    nlohmann::json object_;
};

// Wide text as UTF-8; a lone surrogate (Windows) as U+FFFD.
std::string Utf8Of(std::wstring_view text);

// Text in the ANSI code page as UTF-8, as Utf8Of(DecodeAnsi(text)) gives it,
// made without a wide copy of the whole text.
std::string Utf8OfAnsi(std::string_view text);

// The time now, in UTC, as 2026-12-30T22:17:30Z.
std::string UtcTimeNow();
