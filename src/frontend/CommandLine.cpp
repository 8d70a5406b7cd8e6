#include "frontend/CommandLine.h"

#include <array>
#include <optional>
#include <string_view>

#include "firewall/AddFirewallRule.h"
#include "firewall/RuleTexts.h"
#include "platform/AnsiText.h"

namespace {

struct OptionRow {
    std::wstring_view name;
    const char* help;  // its line under 选项: after "  ", without the line end
};

// By Option.
constexpr std::array<OptionRow, OptionCount> Options = {{
    {L"--direction", "--direction in|out|both    方向: 入站、出站, 或两者 (每组地址一条入站和一条出站规则)"},
    {L"--protocol", "--protocol tcp|udp|any     协议: TCP、UDP, 或任意协议 (此时规则适用于全部端口)"},
    {L"--action", "--action allow|block       动作: 允许连接或阻止连接"},
    {L"--ports", "--ports all|端口           本机端口, 如 80、80-443、80,443; 默认 all (全部端口)"},
    {L"--per-rule", "--per-rule N               每个规则包含的IP或IP段的数量, 1 到 2147483647"},
    {L"--file", "--file 路径                地址文件, 默认为当前目录下的 ip.txt"},
    {L"--set", "--set 名称                 规则集: 规则名为 Vek.Firewall.Rules.名称.<n>, 各列表互不影响;\n"
               "                             名称为 1 到 32 个字母、数字、- 或 _"},
    {L"--what-if", "--what-if                  预演: 只显示将做的更改, 不做任何更改, 无需管理员权限"},
    {L"--allow-any", "--allow-any                允许代表所有地址的行 (如 *、0.0.0.0/0、::/0); 没有此选项时\n"
                     "                             这样的行被拒绝, 什么也不添加"},
    {L"--addresses", "--addresses                list: 在每条规则下逐行列出它的地址 (防火墙给出的形式)"},
    {L"--json", "--json                     结果写作一个 JSON 对象, 占一行, 标准输出上没有别的内容"},
}};

template <class Value>
struct Word {
    std::wstring_view text;
    Value value;
};

// The order here is also the order in which the line about a refused value lists the words.
constexpr std::array<Word<RuleDirections>, 3> DirectionWords = {
    {{L"in", RuleDirections::Inbound}, {L"out", RuleDirections::Outbound}, {L"both", RuleDirections::Both}}};
constexpr std::array<Word<LONG>, 3> ProtocolWords = {
    {{L"tcp", NET_FW_IP_PROTOCOL_TCP}, {L"udp", NET_FW_IP_PROTOCOL_UDP}, {L"any", AnyProtocol}}};
constexpr std::array<Word<LONG>, 2> ActionWords = {{{L"allow", NET_FW_ACTION_ALLOW}, {L"block", NET_FW_ACTION_BLOCK}}};

// Option values are taken in any case, as Windows tools take them
// (--protocol TCP, --direction In): ASCII letters only, so that no
// look-alike letter of another script or a full-width one is taken for a
// word. The words themselves are lower case.
bool IsWord(std::wstring_view text, std::wstring_view lowerWord)
{
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i] >= L'A' && text[i] <= L'Z' ? static_cast<wchar_t>(text[i] - L'A' + L'a') : text[i];
        if (c != lowerWord[i]) return false;
    }
    return true;
}

// What the user typed, as the tool's lines show it: code page 936, a control
// character as '?', so that an argument cannot move the cursor; an empty
// argument ("" in a script) as "", so that the line still names it.
std::string Shown(std::wstring_view text)
{
    if (text.empty()) return "\"\"";
    std::string shown = EncodeCodePage936(text);
    // The cast keeps bytes from 0x80 up from turning negative and passing for control characters.
    // The second byte of a code page 936 character is at least 0x40 and never 0x7F, so no
    // character is cut in half.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
}

// Cuts each unit to one char, which is right for ASCII only: callers pass table entries, or text
// that has already matched one.
std::string Narrow(std::wstring_view ascii) { return std::string(ascii.begin(), ascii.end()); }

bool IsHelp(std::wstring_view text) { return text == L"--help" || text == L"-h" || text == L"/?"; }

// Starts from a fresh request, so options stored before the problem was found are not carried
// along.
CommandRequest Problem(std::string line)
{
    CommandRequest request;
    request.kind = CommandKind::UsageError;
    request.problem = std::move(line);
    return request;
}

// Sets field to the value of the word text names; false when none does.
template <class Value, std::size_t N>
bool TakeWord(const std::array<Word<Value>, N>& words, std::wstring_view text, Value& field)
{
    for (const Word<Value>& word : words)
        if (IsWord(text, word.text)) {
            field = word.value;
            return true;
        }
    return false;
}

// Built from the same table that TakeWord searches, so the message cannot list a word that is
// refused.
template <class Value, std::size_t N>
std::string WordList(const std::array<Word<Value>, N>& words)
{
    std::string list;
    for (const Word<Value>& word : words) list += (list.empty() ? "" : "、") + Narrow(word.text);
    return list;
}

// 1 to 2147483647 in decimal digits, nothing else.
std::optional<std::int32_t> PerRuleOf(std::wstring_view value)
{
    // Ten digits are enough for 2147483647, and even 9999999999 fits the 64-bit number, so the
    // loop cannot overflow. Leading zeros count towards the ten: 0000000010 gives 10, but one more
    // zero is refused.
    if (value.empty() || value.size() > 10) return std::nullopt;
    std::int64_t number = 0;
    for (wchar_t c : value) {
        // Signs and spaces end here too, so +5 is refused as well as -5.
        if (c < L'0' || c > L'9') return std::nullopt;
        number = number * 10 + (c - L'0');
    }
    // Refuses 0 and ten-digit values such as 2147483648, so the cast below loses nothing.
    if (number < 1 || number > 2147483647) return std::nullopt;
    return static_cast<std::int32_t>(number);
}

// Stores one option's value (text, and the same in the ANSI code page and as
// a path); a problem line when the value is not accepted.
std::optional<std::string> Take(Option option, std::wstring_view value, const std::string& ansi,
                                const std::filesystem::path& path, CommandRequest& request)
{
    RuleSettings& settings = request.settings;
    const std::string name = Narrow(Options[option].name);
    const auto invalid = [&](const std::string& accepted) {
        return "选项 " + name + " 的值无效: " + Shown(value) + "（可用的值: " + accepted + "）";
    };
    switch (option) {
    case Direction:
        if (!TakeWord(DirectionWords, value, settings.directions)) return invalid(WordList(DirectionWords));
        break;
    case Protocol:
        if (!TakeWord(ProtocolWords, value, settings.protocol)) return invalid(WordList(ProtocolWords));
        break;
    case Action:
        if (!TakeWord(ActionWords, value, settings.action)) return invalid(WordList(ActionWords));
        break;
    case Ports: settings.portText = IsWord(value, L"all") ? std::string(1, '*') : ansi; break;
    case PerRule:
        if (const auto count = PerRuleOf(value)) settings.addressesPerRule = static_cast<std::size_t>(*count);
        else return "选项 --per-rule 的值须为 1 到 2147483647 之间的整数: " + Shown(value);
        break;
    case File: request.file = path; break;
    case Set:
        if (!IsSetName(value)) return "选项 --set 的值须为 1 到 32 个字母、数字、- 或 _: " + Shown(value);
        settings.set = value;
        break;
    case WhatIf:
    case AllowAny:
    case Addresses:
    case Json:
    case OptionCount: break;
    }
    return std::nullopt;
}

}  // namespace

CommandRequest ParseCommandLine(const std::vector<ProgramArgument>& arguments)
{
    const std::wstring_view first = arguments.at(0).text;
    if (IsHelp(first)) return CommandRequest{};
    const Command* command = FindCommand(first);
    if (first == L"--version") {
        if (arguments.size() > 1) return Problem("多余的参数: " + Shown(arguments[1].text));
        CommandRequest request;
        request.kind = CommandKind::Version;
        return request;
    }
    if (command == nullptr)
        return Problem((first.substr(0, 1) == L"-" ? "未知的选项: " : "未知的命令: ") + Shown(first));

    CommandRequest request;
    request.kind = CommandKind::Run;
    request.command = command;
    OptionSet given = 0;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring_view argument = arguments[i].text;
        if (IsHelp(argument)) return CommandRequest{};
        if (argument.substr(0, 2) != L"--") return Problem("多余的参数: " + Shown(argument));
        const std::size_t equals = argument.find(L'=');
        const std::wstring_view name = argument.substr(0, equals);
        std::size_t option = 0;
        while (option < OptionCount && Options[option].name != name) ++option;
        if (option == OptionCount) return Problem("未知的选项: " + Shown(name));
        const std::string shownName = Narrow(name);
        const Option taken = static_cast<Option>(option);
        if (!Has(command->takes, taken)) return Problem("命令 " + Narrow(command->name) + " 没有选项 " + shownName);
        if (Has(given, taken)) return Problem("选项 " + shownName + " 给出了两次");
        given |= OptionBit(taken);
        if (option == WhatIf || option == AllowAny || option == Addresses || option == Json) {
            if (equals != std::wstring_view::npos) return Problem("选项 " + shownName + " 不带值");
            if (option == WhatIf) request.whatIf = true;
            else if (option == AllowAny) request.settings.allowAny = true;
            else if (option == Addresses) request.listAddresses = true;
            else request.json = true;
            continue;
        }
        // The value in each of its forms: "--name=" is ASCII, so it is as
        // many units long in all of them.
        std::wstring_view value;
        std::string ansi;
        std::filesystem::path path;
        if (equals != std::wstring_view::npos) {
            value = argument.substr(equals + 1);
            ansi = arguments[i].ansi.substr(equals + 1);
            path = std::filesystem::path(arguments[i].path.native().substr(equals + 1));
        } else if (i + 1 < arguments.size() && arguments[i + 1].text.substr(0, 2) != L"--") {
            ++i;
            value = arguments[i].text;
            ansi = arguments[i].ansi;
            path = arguments[i].path;
        }
        if (value.empty()) return Problem("选项 " + shownName + " 缺少值");
        if (auto problem = Take(taken, value, ansi, path, request)) return Problem(*problem);
    }

    for (std::size_t option = 0; option < OptionCount; ++option)
        if (Has(command->required, static_cast<Option>(option)) && !Has(given, static_cast<Option>(option)))
            return Problem("缺少选项 " + Narrow(Options[option].name));
    if (Has(command->takes, Protocol) && request.settings.protocol == AnyProtocol && request.settings.portText != "*")
        return Problem("选项 --ports 不能与 --protocol any 同时使用（任意协议的规则适用于全部端口）");
    return request;
}

std::string UsageText()
{
    std::string text = "用法:\n"
                       "  vek-firewall                 不带参数: 交互式菜单\n";
    for (const Command& command : Commands()) text += std::string("  vek-firewall ") + command.usage + "\n";
    text += "  vek-firewall --help | -h | /?\n"
            "  vek-firewall --version\n"
            "\n"
            "命令:\n";
    for (const Command& command : Commands()) text += std::string("  ") + command.summary + "\n";
    text += "\n"
            "选项:\n";
    for (const OptionRow& option : Options) text += std::string("  ") + option.help + "\n";
    text += "  --help, -h, /?             显示此帮助\n"
            "  --version                  显示版本\n"
            "\n"
            "选项的值可写作 --per-rule 10 或 --per-rule=10, 不区分大小写 (--protocol TCP、\n"
            "--direction In); 选项名须照写。\n"
            "\n"
            "退出码: 0 成功; 1 运行中报告了问题; 2 命令行有误 (未做任何更改)。\n"
            "\n"
            "示例:\n"
            "  vek-firewall sync --direction in --protocol any --action block --per-rule 100 --what-if\n"
            "  vek-firewall add --direction both --protocol tcp --action block --ports 80,443 --per-rule 10\n"
            "  vek-firewall delete\n";
    return text;
}
