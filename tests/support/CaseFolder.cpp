#include "support/CaseFolder.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t RequiredFields = 11;  // the fields of a rules line
constexpr std::size_t FieldCount = 16;

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// The non-empty lines of a file, without their LF (or CR LF).
std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    for (std::string_view line : Split(bytes, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

std::string Escape(std::string_view text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (byte < 0x20 || byte == 0x7F) out += {'\\', 'x', Hex[byte >> 4], Hex[byte & 15]};
        else out += c;
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) throw std::runtime_error("a backslash ends the field");
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'x': {
            const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) throw std::runtime_error("\\x needs two hex digits");
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default: throw std::runtime_error(std::string("unknown escape \\") + text[i]);
        }
    }
    return out;
}

template <class Number>
Number ParseNumber(std::string_view text, const char* field)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw std::runtime_error(std::string("field ") + field + " is not a decimal number: " + std::string(text));
    return value;
}

}  // namespace

std::string FormatRuleLine(const CaseRule& rule)
{
    const auto n = [](auto value) { return std::to_string(value); };
    std::string line = Escape(rule.name) + '\t' + Escape(rule.description) + '\t' + Escape(rule.grouping) + '\t' +
                       n(rule.action) + '\t' + n(rule.direction) + '\t' + n(rule.enabled) + '\t' +
                       n(rule.protocol) + '\t' + Escape(rule.localPorts) + '\t' + Escape(rule.remoteAddresses) +
                       '\t' + n(rule.profiles) + '\t' + Escape(rule.interfaceTypes);
    const CaseRule defaults;
    const std::string extra[] = {Escape(rule.remotePorts), Escape(rule.localAddresses), Escape(rule.applicationName),
                                 Escape(rule.serviceName), n(rule.edgeTraversal)};
    const std::string usual[] = {defaults.remotePorts, defaults.localAddresses, defaults.applicationName,
                                 defaults.serviceName, n(defaults.edgeTraversal)};
    std::size_t kept = std::size(extra);
    while (kept > 0 && extra[kept - 1] == usual[kept - 1]) --kept;
    for (std::size_t i = 0; i < kept; ++i) line += '\t' + extra[i];
    return line;
}

void PrintTo(const CaseRule& rule, std::ostream* os) { *os << FormatRuleLine(rule); }

CaseRule ParseRuleLine(std::string_view line, bool mayBeShort)
{
    const std::vector<std::string_view> fields = Split(line, '\t');
    if (fields.size() > FieldCount || (!mayBeShort && fields.size() < RequiredFields))
        throw std::runtime_error("a rule line needs " + std::to_string(RequiredFields) + " to " +
                                 std::to_string(FieldCount) + " tab-separated fields, not " +
                                 std::to_string(fields.size()) + ": " + std::string(line));
    CaseRule rule;
    std::string* const texts[] = {&rule.name, &rule.description, &rule.grouping};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view field = fields[i];
        switch (i) {
        case 0: case 1: case 2: *texts[i] = Unescape(field); break;
        case 3: rule.action = ParseNumber<int>(field, "action"); break;
        case 4: rule.direction = ParseNumber<int>(field, "direction"); break;
        case 5: rule.enabled = ParseNumber<int>(field, "enabled"); break;
        case 6: rule.protocol = ParseNumber<int>(field, "protocol"); break;
        case 7: rule.localPorts = Unescape(field); break;
        case 8: rule.remoteAddresses = Unescape(field); break;
        case 9: rule.profiles = ParseNumber<std::int64_t>(field, "profiles"); break;
        case 10: rule.interfaceTypes = Unescape(field); break;
        case 11: rule.remotePorts = Unescape(field); break;
        case 12: rule.localAddresses = Unescape(field); break;
        case 13: rule.applicationName = Unescape(field); break;
        case 14: rule.serviceName = Unescape(field); break;
        case 15: rule.edgeTraversal = ParseNumber<int>(field, "edge_traversal"); break;
        }
    }
    return rule;
}

std::string FormatRules(const std::vector<CaseRule>& rules)
{
    std::string text;
    for (const CaseRule& rule : rules) text += FormatRuleLine(rule) + '\n';
    return text;
}

TranscriptCase LoadCase(const fs::path& folder)
{
    static const std::set<std::string> Known = {"stdin",  "args",  "ip.txt",      "files",         "env",
                                                "seed",   "stdout", "stderr",     "rules",         "exit-status",
                                                "ansi-code-page", "makes-nothing", "linux-only", "windows-only",
                                                "earlier-store"};
    TranscriptCase c;
    c.name = folder.filename().string();
    c.folder = folder;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (!Known.count(entry.path().filename().string()))
            throw std::runtime_error(c.name + ": unknown file " + entry.path().filename().string());

    const auto has = [&](const char* file) { return fs::exists(fs::symlink_status(folder / file)); };
    const auto lines = [&](const char* file) { return has(file) ? Lines(ReadBytes(folder / file)) : std::vector<std::string>{}; };
    try {
        if (!has("stdin") || !has("stdout")) throw std::runtime_error("stdin and stdout are required");
        c.stdinBytes = ReadBytes(folder / "stdin");
        c.expectedStdout = ReadBytes(folder / "stdout");
        if (has("ip.txt")) c.ipFile = folder / "ip.txt";
        if (has("files")) c.files = folder / "files";
        if (has("stderr")) c.expectedStderr = ReadBytes(folder / "stderr");
        if (has("args")) {
            // Every line is one argument, an empty one too; the last line end is optional.
            std::string bytes = ReadBytes(folder / "args");
            if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
            for (std::string_view line : Split(bytes, '\n')) {
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                c.arguments.emplace_back(line);
            }
        }
        for (const std::string& line : lines("env")) {
            const std::size_t equals = line.find('=');
            if (equals == 0 || equals == std::string::npos) throw std::runtime_error("env line without NAME=: " + line);
            c.environment.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
        for (const std::string& line : lines("seed")) c.seed.push_back(ParseRuleLine(line, true));
        for (const std::string& line : lines("rules")) c.expectedRules.push_back(ParseRuleLine(line, false));
        if (const auto status = lines("exit-status"); !status.empty())
            c.expectedExitStatus = ParseNumber<int>(status.front(), "exit-status");
        if (const auto page = lines("ansi-code-page"); !page.empty())
            c.ansiCodePage = ParseNumber<int>(page.front(), "ansi-code-page");
        if (has("makes-nothing")) c.makesNothing = ReadBytes(folder / "makes-nothing");
        if (has("earlier-store")) {
            c.earlierStore = ReadBytes(folder / "earlier-store");
            for (const CaseRule& rule : c.seed) {
                const std::string line = FormatRuleLine(rule);
                if (static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) != RequiredFields - 1)
                    throw std::runtime_error("the seed of an earlier store has eleven fields a line: " + line);
            }
        }
        if (has("linux-only")) c.linuxOnly = ReadBytes(folder / "linux-only");
        if (has("windows-only")) c.windowsOnly = ReadBytes(folder / "windows-only");
        if (c.linuxOnly && c.windowsOnly) throw std::runtime_error("a case cannot be both linux-only and windows-only");
    } catch (const std::runtime_error& problem) {
        throw std::runtime_error(c.name + ": " + problem.what());
    }
    return c;
}

std::vector<fs::path> CaseFolders(const fs::path& root)
{
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(root))
        if (entry.is_directory()) folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

void PlaceCaseFiles(const TranscriptCase& c, const fs::path& workDir)
{
    if (c.ipFile) fs::copy(*c.ipFile, workDir / "ip.txt", fs::copy_options::recursive);
    if (c.files) fs::copy(*c.files, workDir, fs::copy_options::recursive);
}

std::vector<std::string> FolderListing(const fs::path& folder)
{
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        paths.push_back(fs::relative(entry.path(), folder).generic_string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> MadeSince(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    std::vector<std::string> made;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(made));
    return made;
}
