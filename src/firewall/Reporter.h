#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The one writer of the commands' lines. A command tells it what happened (a
// rule added, a removal refused with its code, an entry the firewall refused);
// it writes the line, counts the problems among them, and gives the run's
// exit status. docs/messages.md lists every line with what it means; the
// methods below are named after the events, in the order that document
// groups them.
//
// A reporter writes to std::cout (the tool's own code page 936 text) and
// std::wcout (text from outside, wide), as platform/Console.h sets them up, a
// line at a time with std::endl; made over a string, it appends every line
// there instead, the wide text encoded as code page 936, which is what
// redirected output holds.
//
// While it lives, a reporter is the current one: a failed call deep in the
// COM helpers (ThrowIfFailed) reports through it before it throws, as wil
// routes every failure through one ReportFailure. A reporter made inside the
// life of another is current until it ends, then the outer one is again.
class Reporter {
public:
    Reporter() noexcept;
    explicit Reporter(std::string& record) noexcept;
    ~Reporter();
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    // The current reporter; one over the standard streams when none lives.
    static Reporter& Current() noexcept;

    // How many problem lines (and problems said elsewhere) so far.
    std::uint64_t Problems() const noexcept { return problems_; }
    // 1 once any problem was reported, else 0.
    int ExitStatus() const noexcept { return problems_ == 0 ? 0 : 1; }
    // The code of the last failed or refused call reported; 0 for none.
    std::int32_t LastCode() const noexcept { return lastCode_; }

    // ---- Any command --------------------------------------------------
    // "<call>失败: <code> (<hex>)": the call failed; the run ends with it.
    void CallFailed(const char* call, std::int32_t code);
    // "防火墙操作失败，错误代码：<code> (<hex>)": the run's last line after a failed call.
    void RunFailed(std::int32_t code);
    // "内存不足，无法完成操作。"
    void OutOfMemory();
    // "操作已中断。"
    void Interrupted();
    // "无效的输入。": an answer that is not accepted.
    void InvalidInput();
    // A problem whose line is written elsewhere: the address file could not
    // be read (addresses/IpFile.h says why), or the banner says it could not
    // be counted.
    void ProblemWrittenElsewhere();
    // "读取规则名称失败: <code> (<hex>)": an element of the walk.
    void NameUnreadable(std::int32_t code);
    // A preview: "<what><name>" (将添加规则: and its kin) and the summary indented.
    void Preview(const wchar_t* what, std::wstring_view name, std::wstring_view summary);
    // "预演结束：未做任何更改。"
    void PreviewEnd();

    // ---- The address file, the ports and the preflight ---------------------
    // "<file> 第 N 行含有空字符，请检查文件的编码。"
    void NulInFile(std::string_view file, std::uint64_t line);
    // "文件中没有找到IP: <file>"
    void NoAddresses(std::string_view file);
    // "端口文本过长，无法交给防火墙。"
    void PortsTooLong();
    // "<direction>端口被防火墙拒绝: <ports>", direction "" when every direction
    // refused them, else "入站规则的" or "出站规则的".
    void PortsRefused(const wchar_t* direction, std::wstring_view ports);
    // "<file> 第 N 行被防火墙拒绝: <entry>", the entry as ShownEntry shows it
    // (firewall/Preflight.h).
    void EntryRefused(std::string_view file, std::uint64_t line, std::wstring_view shownEntry);
    // "另有 M 行被防火墙拒绝。"
    void MoreEntriesRefused(std::uint64_t count);
    // "防火墙拒绝了包含 K 个地址的规则，请减少每个规则包含的IP或IP段的数量。"
    void GroupRefused(std::uint64_t addresses);
    // "<file> 第 N 行起的 K 个地址合起来过长，无法交给防火墙。"
    void GroupTooLong(std::string_view file, std::uint64_t line, std::uint64_t addresses);

    // ---- Before a change -----------------------------------------------------
    // "组策略不应用本地防火墙规则，本工具所做的更改不会生效。"
    void LocalRulesOverridden();
    // "防火墙设置为阻止所有入站连接，本工具添加的入站允许规则不会生效。"
    void InboundBlocked();
    // "防火墙的本地规则修改状态为 <n>，本工具所做的更改可能不会生效。"
    void ModifyState(long state);
    // "预演未试加探测规则：防火墙是否接受包含 K 个地址的规则，实际运行时才能知道。"
    void ProbeNotTried(std::uint64_t addresses);

    // "另一个 vek-firewall 正在更改防火墙规则，等待其完成…": another run holds
    // the change lock.
    void WaitingForChangeLock();

    // ---- Add --------------------------------------------------------------
    // "防火墙规则添加成功。": after each rule, and once more at the end.
    void RuleAdded();
    // "本次添加了 N 条规则: <first> 至 <last>。" (the names of set's rules when
    // set is not empty); allocates nothing.
    void AddedCount(std::int32_t first, std::int64_t count, std::wstring_view set = {});

    // ---- Delete, sync and list ---------------------------------------------
    // "已删除规则: <name>"
    void Removed(std::wstring_view name);
    // "删除规则失败: <name>": the firewall refused the removal with code.
    void RemoveRefused(std::wstring_view name, std::int32_t code);
    // "本次删除了 N 条规则。"
    void RemovedCount(std::int64_t count);
    // "防火墙规则删除成功。"
    void DeleteDone();
    // "防火墙规则删除失败，未能删除 k 条规则，未能读取 m 条规则的名称。" (a part when its count is not 0)
    void DeleteFailed(std::int64_t refused, std::int64_t unreadable);
    // "已添加规则: <name>"
    void SyncAdded(std::wstring_view name);
    // "已更新规则: <name>"
    void SyncUpdated(std::wstring_view name);
    // "同步失败：未能读取 m 条规则的名称，未做任何更改。"
    void SyncUnreadable(std::int64_t unreadable);
    // "同步完成：无变化。", "同步完成：新增 a 条，更新 u 条，删除 d 条规则。", or with
    // refused or unreadable rules "同步失败：新增 ...，未能删除 k 条规则，未能读取 m 条规则的名称。"
    void SyncEnd(std::int64_t added, std::int64_t updated, std::int64_t removed, std::int64_t refused,
                 std::int64_t unreadable);
    // "  + <address>" or "  - <address>": an address a rule gains or loses.
    void SyncAddress(const wchar_t* sign, std::wstring_view shownAddress);
    // "  另有 m 个地址": the addresses of one kind beyond those shown.
    void SyncMoreAddresses(std::uint64_t count);
    // "  <what>: <was> → <now>": a setting of a rule set back.
    void SyncSetting(const wchar_t* what, std::wstring_view was, std::wstring_view now);
    // "另有 m 条同前缀的规则不属于本列表，未做更改。"
    void SyncForeign(std::int64_t count);
    // "同步失败：新增 a 条，更新 u 条，删除 d 条规则。" (with "，未能删除 k 条规则"
    // when k is not 0): a sync that a failed call or a request to stop ended
    // part way.
    void SyncCutShort(std::int64_t added, std::int64_t updated, std::int64_t removed, std::int64_t refused);
    // "<name>: <summary>"
    void Listed(std::wstring_view name, std::wstring_view summary);
    // "共 N 条规则。"
    void ListedCount(std::int64_t count);

private:
    struct Fallback {};
    explicit Reporter(Fallback) noexcept;

    template <class... Parts>
    void Line(const Parts&... parts);
    template <class... Parts>
    void Text(const Parts&... parts);
    template <class... Parts>
    void WideLine(const Parts&... parts);
    void CodeLine(std::initializer_list<std::string_view> start, std::int32_t code);
    void Problem(std::int32_t code = 0) noexcept;

    std::string* record_ = nullptr;  // null: the standard streams
    Reporter* outer_ = nullptr;      // current before this one
    bool fallback_ = false;          // the one Current() gives when none lives
    std::uint64_t problems_ = 0;
    std::int32_t lastCode_ = 0;
};
