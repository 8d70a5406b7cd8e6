#include "firewall/Reporter.h"

#include <iostream>
#include <sstream>

#include "console/ShownText.h"
#include "firewall/FirewallException.h"
#include "firewall/Preflight.h"
#include "firewall/RuleTexts.h"
#include "platform/AnsiText.h"

namespace {

Reporter* current = nullptr;

}  // namespace

Reporter::Reporter() noexcept : outer_(current) { current = this; }

Reporter::Reporter(std::string& record) noexcept : record_(&record), outer_(current) { current = this; }

Reporter::Reporter(Fallback) noexcept : fallback_(true) {}

Reporter::~Reporter()
{
    if (!fallback_) current = outer_;
}

Reporter& Reporter::Current() noexcept
{
    if (current != nullptr) return *current;
    // Made without memory from the heap: this is where the line for memory
    // running out before any run's reporter goes. It is never current, so its
    // end, among the statics', changes nothing.
    static Reporter standard{Fallback{}};
    return standard;
}

// Pieces of a line of the tool's own text, no line end; the standard
// streams are not flushed (a line is written whole by Line).
template <class... Parts>
void Reporter::Text(const Parts&... parts)
{
    if (record_ == nullptr) {
        (std::cout << ... << parts);
        return;
    }
    std::ostringstream text;
    (text << ... << parts);
    *record_ += text.str();
}

template <class... Parts>
void Reporter::Line(const Parts&... parts)
{
    if (record_ == nullptr) {
        (std::cout << ... << parts) << std::endl;
        return;
    }
    Text(parts...);
    *record_ += '\n';
}

template <class... Parts>
void Reporter::WideLine(const Parts&... parts)
{
    if (record_ == nullptr) {
        (std::wcout << ... << parts) << std::endl;
        return;
    }
    std::wostringstream text;
    (text << ... << parts);
    *record_ += EncodeCodePage936(text.str());
    *record_ += '\n';
}

// A line of a listing, which may run to a million lines: as WideLine, but
// without a flush of its own. The wide stream's buffer hands its whole lines
// on when it is full and before any narrow text (the listing's count, a
// failure's line), and the count's line flushes, so the order is kept and a
// listing costs a write a buffer rather than one a line.
template <class... Parts>
void Reporter::ListingLine(const Parts&... parts)
{
    if (record_ == nullptr) {
        (std::wcout << ... << parts) << L'\n';
        return;
    }
    WideLine(parts...);
}

// A line that ends in a code, made whole before any of it is written and
// without memory from the heap (MakeCodeLine): a failure is often memory
// running out.
void Reporter::CodeLine(std::initializer_list<std::string_view> start, std::int32_t code)
{
    char line[CodeLineRoom];
    const std::size_t length = MakeCodeLine(start, code, line);
    if (record_ == nullptr)
        std::cout.write(line, static_cast<std::streamsize>(length)).flush();
    else
        record_->append(line, length);
}

void Reporter::Problem(std::int32_t code) noexcept
{
    ++problems_;
    if (code != 0) lastCode_ = code;
}

void Reporter::CallFailed(const char* call, std::int32_t code)
{
    Problem(code);
    CodeLine({call, "失败: "}, code);
}

void Reporter::RunFailed(std::int32_t code)
{
    Problem(code);
    CodeLine({"防火墙操作失败，错误代码："}, code);
}

void Reporter::OutOfMemory()
{
    Problem();
    Line("内存不足，无法完成操作。");
}

void Reporter::Interrupted()
{
    Problem();
    Line("操作已中断。");
}

void Reporter::InvalidInput()
{
    Problem();
    Line("无效的输入。");
}

void Reporter::ProblemWrittenElsewhere() { Problem(); }

void Reporter::FileLines(std::string_view lines)
{
    if (lines.empty()) return;
    if (record_ == nullptr)
        std::cout.write(lines.data(), static_cast<std::streamsize>(lines.size())).flush();
    else
        *record_ += lines;
}

void Reporter::NameUnreadable(std::int32_t code)
{
    Problem(code);
    CodeLine({"读取规则名称失败: "}, code);
}

void Reporter::Preview(const wchar_t* what, std::wstring_view name, std::wstring_view summary)
{
    WideLine(what, ShownText(name));
    WideLine(L"  ", summary);
}

void Reporter::PreviewEnd() { Line("预演结束：未做任何更改。"); }

void Reporter::NulInFile(std::string_view file, std::uint64_t line)
{
    Problem();
    Line(file, " 第 ", line, " 行含有空字符，请检查文件的编码。");
}

void Reporter::NoAddresses(std::string_view file)
{
    Problem();
    Line("文件中没有找到IP: ", file);
}

void Reporter::PortsTooLong()
{
    Problem();
    Line("端口文本过长，无法交给防火墙。");
}

void Reporter::PortsRefused(const wchar_t* direction, std::wstring_view ports)
{
    Problem();
    WideLine(direction, L"端口被防火墙拒绝: ", ShownText(ports));
}

void Reporter::EntryRefused(std::string_view file, std::uint64_t line, std::string_view entry)
{
    Problem();
    // Made before the line starts. The file's name is the tool's text, the
    // entry outside text: each goes to its own stream, the first flushed
    // before the second begins.
    const std::wstring shown = ShownEntry(entry);
    Text(file, " 第 ", line, " 行被防火墙拒绝: ");
    if (record_ == nullptr) std::cout.flush();
    WideLine(shown);
}

void Reporter::MoreEntriesRefused(std::uint64_t count)
{
    Problem();
    Line("另有 ", count, " 行被防火墙拒绝。");
}

void Reporter::GroupRefused(std::uint64_t addresses)
{
    Problem();
    Line("防火墙拒绝了包含 ", addresses, " 个地址的规则，请减少每个规则包含的IP或IP段的数量。");
}

void Reporter::GroupTooLong(std::string_view file, std::uint64_t line, std::uint64_t addresses)
{
    Problem();
    Line(file, " 第 ", line, " 行起的 ", addresses, " 个地址合起来过长，无法交给防火墙。");
}

void Reporter::EveryAddressEntry(std::string_view file, std::uint64_t line, std::string_view entry)
{
    Problem();
    const std::wstring shownEntry = ShownEntry(entry);
    Text(file, " 第 ", line, " 行代表所有地址，已拒绝: ");
    if (record_ == nullptr) std::cout.flush();
    WideLine(shownEntry);
}

void Reporter::MoreEveryAddressEntries(std::uint64_t count)
{
    Problem();
    Line("另有 ", count, " 行代表所有地址，已拒绝。");
}

void Reporter::GroupEveryAddress(std::string_view file, std::uint64_t line, std::uint64_t addresses)
{
    Problem();
    Line(file, " 第 ", line, " 行起的 ", addresses, " 个地址合起来代表所有地址，已拒绝。");
}

void Reporter::LocalRulesOverridden()
{
    Problem();
    Line("组策略不应用本地防火墙规则，本工具所做的更改不会生效。");
}

void Reporter::InboundBlocked()
{
    Problem();
    Line("防火墙设置为阻止所有入站连接，本工具添加的入站允许规则不会生效。");
}

void Reporter::ModifyState(long state)
{
    Problem();
    Line("防火墙的本地规则修改状态为 ", state, "，本工具所做的更改可能不会生效。");
}

void Reporter::ProbeNotTried(std::uint64_t addresses)
{
    Line("预演未试加探测规则：防火墙是否接受包含 ", addresses, " 个地址的规则，实际运行时才能知道。");
}

void Reporter::RuleAdded() { Line("防火墙规则添加成功。"); }

void Reporter::AddedCount(std::int32_t first, std::int64_t count, std::wstring_view set)
{
    // Also written while memory runs out: on the standard streams it
    // allocates nothing.
    Text("本次添加了 ", count, " 条规则");
    // A set's name is ASCII, so it is written as narrow text here.
    char setPart[MostSetName + 2] = {};
    std::size_t length = 0;
    if (!set.empty()) {
        setPart[length++] = '.';
        for (const wchar_t c : set) setPart[length++] = static_cast<char>(c);
        setPart[length++] = '.';
    }
    const std::string_view named(setPart, length);
    if (count > 0) Text(": ", RulePrefix, named, first);
    if (count > 1) Text(" 至 ", RulePrefix, named, first + count - 1);
    Line("。");
}

void Reporter::Removed(std::wstring_view name) { WideLine(L"已删除规则: ", ShownText(name)); }

void Reporter::RemoveRefused(std::wstring_view name, std::int32_t code)
{
    Problem(code);
    WideLine(L"删除规则失败: ", ShownText(name));
}

void Reporter::RemovedCount(std::int64_t count) { Line("本次删除了 ", count, " 条规则。"); }

void Reporter::DeleteDone() { Line("防火墙规则删除成功。"); }

void Reporter::DeleteFailed(std::int64_t refused, std::int64_t unreadable)
{
    Problem();
    Text("防火墙规则删除失败，");
    if (refused != 0) Text("未能删除 ", refused, " 条规则");
    if (refused != 0 && unreadable != 0) Text("，");
    if (unreadable != 0) Text("未能读取 ", unreadable, " 条规则的名称");
    Line("。");
}

void Reporter::SyncAdded(std::wstring_view name) { WideLine(L"已添加规则: ", ShownText(name)); }

void Reporter::SyncUpdated(std::wstring_view name) { WideLine(L"已更新规则: ", ShownText(name)); }

void Reporter::SyncUnreadable(std::int64_t unreadable)
{
    Problem();
    Line("同步失败：未能读取 ", unreadable, " 条规则的名称，未做任何更改。");
}

void Reporter::SyncEnd(std::int64_t added, std::int64_t updated, std::int64_t removed, std::int64_t refused,
                       std::int64_t unreadable)
{
    if (refused != 0 || unreadable != 0) {
        Problem();
        Text("同步失败：新增 ", added, " 条，更新 ", updated, " 条，删除 ", removed, " 条规则");
        if (refused != 0) Text("，未能删除 ", refused, " 条规则");
        if (unreadable != 0) Text("，未能读取 ", unreadable, " 条规则的名称");
        Line("。");
    } else if (added + updated + removed == 0) {
        Line("同步完成：无变化。");
    } else {
        Line("同步完成：新增 ", added, " 条，更新 ", updated, " 条，删除 ", removed, " 条规则。");
    }
}

void Reporter::Listed(std::wstring_view name, std::wstring_view summary)
{
    ListingLine(ShownText(name), L": ", summary);
}

void Reporter::SyncAddress(const wchar_t* sign, std::wstring_view shownAddress)
{
    WideLine(L"  ", sign, L" ", shownAddress);
}

void Reporter::SyncMoreAddresses(std::uint64_t count) { Line("  另有 ", count, " 个地址"); }

void Reporter::SyncSetting(const wchar_t* what, std::wstring_view was, std::wstring_view now)
{
    WideLine(L"  ", what, L": ", was, L" → ", now);
}

void Reporter::SyncForeign(std::int64_t count) { Line("另有 ", count, " 条同前缀的规则不属于本列表，未做更改。"); }

void Reporter::SyncCutShort(std::int64_t added, std::int64_t updated, std::int64_t removed, std::int64_t refused)
{
    Problem();
    Text("同步失败：新增 ", added, " 条，更新 ", updated, " 条，删除 ", removed, " 条规则");
    if (refused != 0) Text("，未能删除 ", refused, " 条规则");
    Line("。");
}

void Reporter::WaitingForChangeLock() { Line("另一个 vek-firewall 正在更改防火墙规则，等待其完成…"); }

void Reporter::ListedAddress(std::wstring_view address) { ListingLine(L"  ", ShownText(address)); }

void Reporter::ListedCount(std::int64_t count) { Line("共 ", count, " 条规则。"); }
