#include "firewall/JsonReporter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "firewall/AddFirewallRule.h"
#include "platform/AnsiText.h"
#include "platform/Com.h"

namespace {

using Json = nlohmann::json;

std::string Hex(std::int32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

Json CodeOf(std::int32_t code) { return {{"code", code}, {"hex", Hex(code)}}; }

const char* DirectionWord(std::int32_t direction) { return direction == NET_FW_RULE_DIR_OUT ? "out" : "in"; }
const char* ActionWord(std::int32_t action) { return action == NET_FW_ACTION_BLOCK ? "block" : "allow"; }

Json ProtocolOf(std::int32_t protocol)
{
    if (protocol == NET_FW_IP_PROTOCOL_TCP) return "tcp";
    if (protocol == NET_FW_IP_PROTOCOL_UDP) return "udp";
    if (protocol == AnyProtocol) return "any";
    return protocol;  // another program's rule: the number
}

// A remote-address text as its items, as the firewall gives them.
Json AddressesOf(std::wstring_view text)
{
    Json items = Json::array();
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(L',', start);
        items.push_back(Utf8Of(text.substr(start, comma == std::wstring_view::npos ? comma : comma - start)));
        if (comma == std::wstring_view::npos) return items;
        start = comma + 1;
    }
}

Json Difference(const Json& from, const Json& without)
{
    Json left = Json::array();
    for (const Json& item : from)
        if (std::find(without.begin(), without.end(), item) == without.end()) left.push_back(item);
    return left;
}

// The text lines, code page 936, as UTF-8 strings.
Json MessagesOf(std::string_view record)
{
    Json lines = Json::array();
    for (std::size_t start = 0; start < record.size();) {
        std::size_t end = record.find('\n', start);
        if (end == std::string_view::npos) end = record.size();
        lines.push_back(Utf8Of(DecodeCodePage936(record.substr(start, end - start))));
        start = end + 1;
    }
    return lines;
}

void Count(Json& object, const char* name) { object["counts"][name] = object["counts"][name].get<std::int64_t>() + 1; }

}  // namespace

std::string Utf8Of(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto put = [&out](std::uint32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<std::uint32_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const auto low = static_cast<std::uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
        put(c);
    }
    return out;
}

std::string Utf8OfAnsi(std::string_view text)
{
    // ASCII is the same in every ANSI code page and in UTF-8: such a text,
    // as most entries are, needs no wide copy on the way.
    if (std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return std::string(text);
    // Another is decoded a piece at a time, twice: once to measure, so that
    // the string is made once, at its length (growing it would hold it twice
    // for a moment), then to fill it. A refused line may be as long as the
    // file: its wide text whole would be two to four times the line.
    std::size_t length = 0;
    DecodeAnsiInPieces(text, [&length](const std::wstring& piece) { length += Utf8Of(piece).size(); });
    std::string out;
    out.reserve(length);
    DecodeAnsiInPieces(text, [&out](const std::wstring& piece) { out += Utf8Of(piece); });
    return out;
}

std::string UtcTimeNow()
{
    // The civil date of a day count from 1970-01-01 (H. Hinnant's
    // days_from_civil, inverted): no calendar call, which differs between
    // the C libraries, and none of <chrono>'s, whose texts the tool's
    // execution character set cannot hold.
    const auto seconds = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t inDay = seconds - days * 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[128];  // room for any six 64-bit numbers, so the format is never cut
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(inDay / 3600),
                  static_cast<long long>(inDay / 60 % 60), static_cast<long long>(inDay % 60));
    return text;
}

JsonReporter::JsonReporter(Json head) : object_(std::move(head))
{
    WriteInto(lines_);
    object_["time"] = UtcTimeNow();
    object_["preview"] = object_["options"].value("whatIf", false);
    object_["admin"] = nullptr;
    object_["changes"] = Json::array();
    object_["refusedLines"] = Json::array();
    object_["moreRefusedLines"] = 0;
    object_["failedCalls"] = Json::array();
    object_["counts"] = {{"added", 0}, {"updated", 0}, {"removed", 0}, {"removalsRefused", 0}, {"namesUnreadable", 0}};
    object_["interrupted"] = false;
    object_["failure"] = nullptr;
}

std::string JsonReporter::Line() const
{
    Json object = object_;
    object["messages"] = MessagesOf(lines_);
    return object.dump(-1, ' ', true, Json::error_handler_t::replace);
}

void JsonReporter::CallFailed(const char* call, std::int32_t code)
{
    Reporter::CallFailed(call, code);
    Json failed = CodeOf(code);
    failed["call"] = call;
    object_["failedCalls"].push_back(std::move(failed));
}

void JsonReporter::RunFailed(std::int32_t code)
{
    Reporter::RunFailed(code);
    object_["failure"] = CodeOf(code);
}

void JsonReporter::Interrupted()
{
    Reporter::Interrupted();
    object_["interrupted"] = true;
}

void JsonReporter::NameUnreadable(std::int32_t code)
{
    Reporter::NameUnreadable(code);
    Json failed = CodeOf(code);
    failed["call"] = "get_Name";
    object_["failedCalls"].push_back(std::move(failed));
    Count(object_, "namesUnreadable");
}

void JsonReporter::Refused(std::uint64_t line, std::string_view entry, const char* reason)
{
    Json refused = {{"line", line}, {"reason", reason}};
    // Moved in, not copied: a refused line may be as long as the file.
    refused["text"] = Utf8OfAnsi(entry);
    object_["refusedLines"].push_back(std::move(refused));
}

void JsonReporter::NulInFile(std::string_view file, std::uint64_t line)
{
    Reporter::NulInFile(file, line);
    object_["refusedLines"].push_back({{"line", line}, {"reason", "nul"}});
}

void JsonReporter::EntryRefused(std::string_view file, std::uint64_t line, std::string_view entry)
{
    Reporter::EntryRefused(file, line, entry);
    Refused(line, entry, "firewall");
}

void JsonReporter::MoreEntriesRefused(std::uint64_t count)
{
    Reporter::MoreEntriesRefused(count);
    object_["moreRefusedLines"] = object_["moreRefusedLines"].get<std::uint64_t>() + count;
}

void JsonReporter::EveryAddressEntry(std::string_view file, std::uint64_t line, std::string_view entry)
{
    Reporter::EveryAddressEntry(file, line, entry);
    Refused(line, entry, "everyAddress");
}

void JsonReporter::MoreEveryAddressEntries(std::uint64_t count)
{
    Reporter::MoreEveryAddressEntries(count);
    object_["moreRefusedLines"] = object_["moreRefusedLines"].get<std::uint64_t>() + count;
}

void JsonReporter::RemoveRefused(std::wstring_view name, std::int32_t code)
{
    Reporter::RemoveRefused(name, code);
    Json failed = CodeOf(code);
    failed["call"] = "Remove";
    failed["name"] = Utf8Of(name);
    object_["failedCalls"].push_back(std::move(failed));
    Count(object_, "removalsRefused");
}

void JsonReporter::RightsKnown(bool admin) { object_["admin"] = admin; }

void JsonReporter::RuleChanged(const RuleChange& change)
{
    static constexpr const char* Kinds[] = {"added", "updated", "removed"};
    static constexpr const char* Counted[] = {"added", "updated", "removed"};
    Json entry = {{"change", Kinds[static_cast<int>(change.kind)]}, {"name", Utf8Of(change.name)}};
    if (change.settingsKnown) {
        const Json addresses = AddressesOf(change.remoteAddresses);
        entry["rule"] = {{"direction", DirectionWord(change.direction)},
                         {"action", ActionWord(change.action)},
                         {"protocol", ProtocolOf(change.protocol)},
                         {"localPorts", Utf8Of(change.localPorts)},
                         {"remoteAddresses", addresses}};
        if (change.kind == RuleChange::Kind::Updated) {
            const Json previous = AddressesOf(change.previousAddresses);
            entry["addressesGained"] = Difference(addresses, previous);
            entry["addressesLost"] = Difference(previous, addresses);
        }
    }
    object_["changes"].push_back(std::move(entry));
    Count(object_, Counted[static_cast<int>(change.kind)]);
}

void JsonReporter::ListedRule(const ListedRuleState& rule)
{
    if (!object_.contains("rules")) object_["rules"] = Json::array();
    object_["rules"].push_back({{"name", Utf8Of(rule.name)},
                                {"description", Utf8Of(rule.description)},
                                {"grouping", Utf8Of(rule.grouping)},
                                {"direction", DirectionWord(rule.direction)},
                                {"action", ActionWord(rule.action)},
                                {"protocol", ProtocolOf(rule.protocol)},
                                {"localPorts", Utf8Of(rule.localPorts)},
                                {"remoteAddresses", AddressesOf(rule.remoteAddresses)},
                                {"enabled", rule.enabled}});
}

void JsonReporter::RunEnded(int exitStatus)
{
    if (object_.value("command", "") == "list" && !object_.contains("rules")) object_["rules"] = Json::array();
    object_["exitStatus"] = exitStatus;
    object_["clean"] = exitStatus == 0;
    // As Line() gives it, written as it is made: a refused line as long as
    // the file is then neither copied with the object nor held twice.
    object_["messages"] = MessagesOf(lines_);
    nlohmann::detail::serializer<Json> line(nlohmann::detail::output_adapter<char>(std::cout), ' ',
                                            Json::error_handler_t::replace);
    line.dump(object_, false, true, 0);
    std::cout << std::endl;
}
