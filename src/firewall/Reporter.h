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
    virtual ~Reporter();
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
    virtual void CallFailed(const char* call, std::int32_t code);
    // "防火墙操作失败，错误代码：<code> (<hex>)": the run's last line after a failed call.
    virtual void RunFailed(std::int32_t code);
    // "内存不足，无法完成操作。"
    virtual void OutOfMemory();
    // "操作已中断。"
    virtual void Interrupted();
    // "无效的输入。": an answer that is not accepted.
    virtual void InvalidInput();
    // A problem whose line is written elsewhere: the address file could not
    // be read (addresses/IpFile.h says why), or the banner says it could not
    // be counted.
    virtual void ProblemWrittenElsewhere();
    // "读取规则名称失败: <code> (<hex>)": an element of the walk.
    virtual void NameUnreadable(std::int32_t code);
    // A preview: "<what><name>" (将添加规则: and its kin) and the summary indented.
    virtual void Preview(const wchar_t* what, std::wstring_view name, std::wstring_view summary);
    // "预演结束：未做任何更改。"
    virtual void PreviewEnd();

    // The lines ReadIpFile gave for a file it could not read, each ending
    // with a line end, written as they are (empty: nothing). The problem is
    // counted where the list is found unusable (ProblemWrittenElsewhere).
    virtual void FileLines(std::string_view lines);

    // ---- Events with no line of their own ----------------------------------
    // What the text lines leave to their reader, for a reporter of another
    // form (JsonReporter.h); this one writes nothing for them.
    // Whether the process has administrator rights, once the run knows it.
    virtual void RightsKnown(bool /*admin*/) {}
    // A rule added, updated or removed, or one that a preview would.
    struct RuleChange {
        enum class Kind { Added, Updated, Removed };
        Kind kind = Kind::Added;
        bool preview = false;
        std::wstring_view name;
        bool settingsKnown = true;  // false: a removal of which only the name is known
        std::int32_t direction = 0, action = 0, protocol = 0;
        std::wstring_view localPorts;
        std::wstring_view remoteAddresses;    // what the rule holds (Removed: held)
        std::wstring_view previousAddresses;  // Updated: what it held before, in the firewall's form
    };
    virtual void RuleChanged(const RuleChange& /*change*/) {}
    // True when the reporter wants a removed rule's settings (RuleChange):
    // reading them costs calls that a removal does not need.
    virtual bool WantsRuleDetails() const { return false; }
    // One listed rule with all it holds, in the firewall's form.
    struct ListedRuleState {
        std::wstring_view name, description, grouping, localPorts, remoteAddresses;
        std::int32_t direction = 0, action = 0, protocol = 0;
        bool enabled = false;
    };
    virtual void ListedRule(const ListedRuleState& /*rule*/) {}
    // The run is over, with this exit status: the last event.
    virtual void RunEnded(int /*exitStatus*/) {}

    // ---- The address file, the ports and the preflight ---------------------
    // "<file> 第 N 行含有空字符，请检查文件的编码。"
    virtual void NulInFile(std::string_view file, std::uint64_t line);
    // "文件中没有找到IP: <file>"
    virtual void NoAddresses(std::string_view file);
    // "端口文本过长，无法交给防火墙。"
    virtual void PortsTooLong();
    // "<direction>端口被防火墙拒绝: <ports>", direction "" when every direction
    // refused them, else "入站规则的" or "出站规则的".
    virtual void PortsRefused(const wchar_t* direction, std::wstring_view ports);
    // "<file> 第 N 行被防火墙拒绝: <entry>", the entry (as the file holds it,
    // ANSI text) as ShownEntry shows it (firewall/Preflight.h).
    virtual void EntryRefused(std::string_view file, std::uint64_t line, std::string_view entry);
    // "另有 M 行被防火墙拒绝。"
    virtual void MoreEntriesRefused(std::uint64_t count);
    // "防火墙拒绝了包含 K 个地址的规则，请减少每个规则包含的IP或IP段的数量。"
    virtual void GroupRefused(std::uint64_t addresses);
    // "<file> 第 N 行起的 K 个地址合起来过长，无法交给防火墙。"
    virtual void GroupTooLong(std::string_view file, std::uint64_t line, std::uint64_t addresses);
    // "<file> 第 N 行代表所有地址，已拒绝: <entry>", the entry as EntryRefused takes it.
    virtual void EveryAddressEntry(std::string_view file, std::uint64_t line, std::string_view entry);
    // "另有 M 行代表所有地址，已拒绝。"
    virtual void MoreEveryAddressEntries(std::uint64_t count);
    // "<file> 第 N 行起的 K 个地址合起来代表所有地址，已拒绝。"
    virtual void GroupEveryAddress(std::string_view file, std::uint64_t line, std::uint64_t addresses);

    // ---- Before a change -----------------------------------------------------
    // "组策略不应用本地防火墙规则，本工具所做的更改不会生效。"
    virtual void LocalRulesOverridden();
    // "防火墙设置为阻止所有入站连接，本工具添加的入站允许规则不会生效。"
    virtual void InboundBlocked();
    // "防火墙的本地规则修改状态为 <n>，本工具所做的更改可能不会生效。"
    virtual void ModifyState(long state);
    // "预演未试加探测规则：防火墙是否接受包含 K 个地址的规则，实际运行时才能知道。"
    virtual void ProbeNotTried(std::uint64_t addresses);

    // "另一个 vek-firewall 正在更改防火墙规则，等待其完成…": another run holds
    // the change lock.
    void WaitingForChangeLock();

    // ---- Add --------------------------------------------------------------
    // "防火墙规则添加成功。": after each rule, and once more at the end.
    virtual void RuleAdded();
    // "本次添加了 N 条规则: <first> 至 <last>。" (the names of set's rules when
    // set is not empty); allocates nothing.
    virtual void AddedCount(std::int32_t first, std::int64_t count, std::wstring_view set = {});

    // ---- Delete, sync and list ---------------------------------------------
    // "已删除规则: <name>"
    virtual void Removed(std::wstring_view name);
    // "删除规则失败: <name>": the firewall refused the removal with code.
    virtual void RemoveRefused(std::wstring_view name, std::int32_t code);
    // "本次删除了 N 条规则。"
    virtual void RemovedCount(std::int64_t count);
    // "防火墙规则删除成功。"
    virtual void DeleteDone();
    // "防火墙规则删除失败，未能删除 k 条规则，未能读取 m 条规则的名称。" (a part when its count is not 0)
    virtual void DeleteFailed(std::int64_t refused, std::int64_t unreadable);
    // "已添加规则: <name>"
    virtual void SyncAdded(std::wstring_view name);
    // "已更新规则: <name>"
    virtual void SyncUpdated(std::wstring_view name);
    // "同步失败：未能读取 m 条规则的名称，未做任何更改。"
    virtual void SyncUnreadable(std::int64_t unreadable);
    // "同步完成：无变化。", "同步完成：新增 a 条，更新 u 条，删除 d 条规则。", or with
    // refused or unreadable rules "同步失败：新增 ...，未能删除 k 条规则，未能读取 m 条规则的名称。"
    virtual void SyncEnd(std::int64_t added, std::int64_t updated, std::int64_t removed, std::int64_t refused,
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
    virtual void Listed(std::wstring_view name, std::wstring_view summary);
    // "  <address>": one of a listed rule's addresses (list --addresses).
    virtual void ListedAddress(std::wstring_view address);
    // "共 N 条规则。"
    virtual void ListedCount(std::int64_t count);

protected:
    // From now on every line goes to record, as for a reporter made over it
    // (a reporter of another form keeps the text lines there).
    void WriteInto(std::string& record) noexcept { record_ = &record; }

private:
    struct Fallback {};
    explicit Reporter(Fallback) noexcept;

    template <class... Parts>
    void Line(const Parts&... parts);
    template <class... Parts>
    void Text(const Parts&... parts);
    template <class... Parts>
    void WideLine(const Parts&... parts);
    template <class... Parts>
    void ListingLine(const Parts&... parts);
    void CodeLine(std::initializer_list<std::string_view> start, std::int32_t code);
    void Problem(std::int32_t code = 0) noexcept;

    std::string* record_ = nullptr;  // null: the standard streams
    Reporter* outer_ = nullptr;      // current before this one
    bool fallback_ = false;          // the one Current() gives when none lives
    std::uint64_t problems_ = 0;
    std::int32_t lastCode_ = 0;
};
