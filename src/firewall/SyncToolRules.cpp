#include "firewall/SyncToolRules.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/ShownText.h"
#include "firewall/AddFirewallRule.h"
#include "firewall/ComCalls.h"
#include "firewall/EntryTexts.h"
#include "firewall/FirewallException.h"
#include "firewall/Preflight.h"
#include "firewall/ProbeRule.h"
#include "firewall/RemoteAddresses.h"
#include "firewall/RuleDifferences.h"
#include "firewall/RuleState.h"
#include "firewall/RuleTexts.h"
#include "firewall/RuleWalk.h"
#include "firewall/SyncPlan.h"
#include "platform/Interruption.h"

namespace {

// Addresses shown of each kind (gained, lost) for one rule.
constexpr std::size_t ShownAddresses = 20;

// The entries a sync weighs, in the firewall's form (forms: the wanted ones
// and those its rules hold), and the text the file gave for each wanted one.
class SyncEntries {
public:
    explicit SyncEntries(const AddressList& addresses, std::size_t perRule) : addresses_(addresses), perRule_(perRule) {}

    EntryTexts forms;

    // The group from first (as RemoteAddresses makes it, of perRule
    // addresses), its items in the firewall's form at place on in the wanted
    // entries. Only where the group lies is kept: the text an item was typed
    // as is found in the file again when it is written or shown
    // (AppendTyped), which an unchanged sync never does.
    void Group(AddressList::const_iterator first, std::size_t place)
    {
        groups_.push_back({(*first).data(), std::uint64_t{place}});
    }

    // Room for about entries wanted entries, asked of memory at once.
    void Reserve(std::size_t entries)
    {
        // Each entry gives an item or more, most of them of a form no other
        // has.
        forms.Reserve(entries);
    }

    // The entry as typed, or in the firewall's form when no typed text is
    // known for it (before KnowTypedGroups, none is): the item at its first
    // place in a group known as typed, found by splitting that group's text
    // again. Groups are met mostly in file order: the last one split is kept.
    void AppendTyped(EntryId entry, std::wstring& to) const
    {
        const EntryId place = entry < at_.size() ? at_[entry] : NoEntry;
        const std::size_t group = place == NoEntry ? NoPlace : GroupOf(place);
        if (group == NoPlace || (groups_[group].place & TypedBit) == 0) {
            forms.AppendText(entry, to);
            return;
        }
        const SplitGroup& split = GroupItems(group);
        const std::size_t item = place - (groups_[group].place & ~TypedBit);
        if (!split.isWide) {
            const std::string_view text = split.ascii[item];
            to.append(text.begin(), text.end());  // each byte is one ASCII character
        } else {
            to.append(split.wide[item]);
        }
    }
    std::wstring Typed(EntryId entry) const
    {
        std::wstring text;
        AppendTyped(entry, text);
        return text;
    }

    // The remote-address text of entries, each as typed.
    std::wstring JoinedTyped(const std::vector<EntryId>& entries) const
    {
        std::wstring joined;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i != 0) joined += L',';
            AppendTyped(entries[i], joined);
        }
        return joined;
    }

    // The wanted entries in file order (kept by the caller while rules are
    // added with AddFound and while typed texts are asked for), which the
    // tool's rules hold in runs, in the groups given to Group.
    void Expect(const std::vector<EntryId>& wanted)
    {
        wanted_ = &wanted;
        wantedCount_ = wanted.size();
    }

    // The items of a rule's remote-address text, numbered in forms. Each is
    // first compared with the wanted entry after the one before it (the
    // tool's rules hold runs of them, one rule's run after the one before it
    // when the walk meets them in file order), and looked up only when it is
    // another: an unchanged sync whose rules are in file order looks up
    // none, and finds no entry's place.
    void AddFound(std::wstring_view text, std::vector<EntryId>& ids)
    {
        // A text of ASCII, as the firewall's form of addresses is, is
        // compared a byte a character.
        narrowed_.resize(text.size());
        if (NarrowAscii(text, narrowed_.data())) {
            AddFoundItems(std::string_view(narrowed_), ids, &EntryTexts::HoldsAscii, &EntryTexts::AddAscii);
            return;
        }
        AddFoundItems(text, ids, &EntryTexts::Holds,
                      static_cast<EntryId (EntryTexts::*)(std::wstring_view)>(&EntryTexts::Add));
    }

    // Which groups have their items known as typed: those whose text has as
    // many items as the firewall gave back; and each entry's first place in
    // such a group, where one holds it. Once, before typed texts are asked
    // for, while the wanted entries given to Expect are still kept.
    void KnowTypedGroups()
    {
        if (typedKnown_) return;
        KnowPlaces();
        bool allTyped = true;
        for (std::size_t group = 0; group < groups_.size(); ++group) {
            const std::size_t from = groups_[group].place;
            const std::size_t items = TypedItems(addresses_.At(groups_[group].first));
            if (items == GroupEnd(group) - from) groups_[group].place |= TypedBit;
            else allTyped = false;
        }
        typedKnown_ = true;
        if (allTyped) return;
        for (std::size_t group = groups_.size(); group-- > 0;) {
            if ((groups_[group].place & TypedBit) == 0) continue;
            const std::size_t from = groups_[group].place & ~TypedBit;
            for (std::size_t i = GroupEnd(group); i-- > from;) at_[(*wanted_)[i]] = static_cast<EntryId>(i);
        }
    }

private:
    static constexpr std::size_t NoPlace = static_cast<std::size_t>(-1);
    static constexpr std::uint64_t TypedBit = std::uint64_t{1} << 63;

    // A group given to Group: its first entry's first byte in the file's
    // text, and its first place in the wanted entries (TypedBit set when its
    // items are known as typed).
    struct GroupStart {
        const char* first = nullptr;
        std::uint64_t place = 0;
    };

    // A group's items as typed: views of the file where its text is ASCII,
    // else of its text decoded as a rule is given it (wide not empty).
    struct SplitGroup {
        std::vector<std::string_view> ascii;
        bool isWide = false;
        Bstr decoded;
        std::vector<std::wstring_view> wide;
    };

    // AddFound's items, of a text of Text, compared and added as holds and
    // add do.
    template <class Text>
    void AddFoundItems(Text text, std::vector<EntryId>& ids, bool (EntryTexts::*holds)(EntryId, Text) const,
                       EntryId (EntryTexts::*add)(Text))
    {
        std::size_t next = next_;
        while (!text.empty()) {
            const std::size_t comma = text.find(typename Text::value_type{','});
            const Text item = text.substr(0, comma);
            EntryId id = NoEntry;
            if (next < wantedCount_ && (forms.*holds)((*wanted_)[next], item)) {
                id = (*wanted_)[next++];
            } else if (next < wantedCount_ && next + 1 < wantedCount_ &&
                       (forms.*holds)((*wanted_)[next + 1], item)) {
                // An entry the list repeats: the rules hold it once.
                id = (*wanted_)[next + 1];
                next += 2;
            } else {
                id = (forms.*add)(item);
                KnowPlaces();
                next = id < at_.size() && at_[id] != NoEntry ? std::size_t{at_[id]} + 1 : NoPlace;
            }
            ids.push_back(id);
            if (comma == Text::npos) break;
            text.remove_prefix(comma + 1);
        }
        next_ = next;
    }

    // Each wanted entry's first place, once, when first needed.
    void KnowPlaces()
    {
        if (placesKnown_) return;
        at_.assign(forms.Size(), NoEntry);
        for (std::size_t i = wantedCount_; i-- > 0;) at_[(*wanted_)[i]] = static_cast<EntryId>(i);
        placesKnown_ = true;
    }

    // How many items the text of the group from first has as typed.
    std::size_t TypedItems(AddressList::const_iterator first) const
    {
        const SplitGroup split = GroupItems(first);
        return split.isWide ? split.wide.size() : split.ascii.size();
    }

    std::size_t GroupEnd(std::size_t group) const
    {
        return group + 1 < groups_.size() ? groups_[group + 1].place & ~TypedBit : wantedCount_;
    }

    // The group that holds place: the last one split or the one after it,
    // else found by halves.
    std::size_t GroupOf(std::size_t place) const
    {
        const auto holds = [&](std::size_t group) {
            return group < groups_.size() && (groups_[group].place & ~TypedBit) <= place && place < GroupEnd(group);
        };
        if (splitGroup_ != NoPlace && holds(splitGroup_)) return splitGroup_;
        if (splitGroup_ != NoPlace && holds(splitGroup_ + 1)) return splitGroup_ + 1;
        const auto after = std::upper_bound(groups_.begin(), groups_.end(), place,
                                            [](std::size_t p, const GroupStart& g) { return p < (g.place & ~TypedBit); });
        return after == groups_.begin() ? NoPlace : static_cast<std::size_t>(after - groups_.begin() - 1);
    }

    const SplitGroup& GroupItems(std::size_t group) const
    {
        if (splitGroup_ != group) {
            splitGroup_ = NoPlace;
            split_ = GroupItems(addresses_.At(groups_[group].first));
            splitGroup_ = group;
        }
        return split_;
    }

    // The items of the group from first, as typed: each entry's pieces
    // between its commas, but for an empty last one (a text that ends with a
    // comma).
    SplitGroup GroupItems(AddressList::const_iterator first) const
    {
        SplitGroup split;
        unsigned char bytesOred = 0;
        std::size_t taken = 0;
        for (AddressList::const_iterator at = first; at != addresses_.end() && taken < perRule_; ++at) {
            std::string_view entry = AddressOf(*at);
            if (entry.empty()) continue;
            ++taken;
            for (const char byte : entry) bytesOred |= static_cast<unsigned char>(byte);
            for (;;) {
                const std::size_t comma = entry.find(',');
                split.ascii.push_back(entry.substr(0, comma));
                if (comma == std::string_view::npos) break;
                entry.remove_prefix(comma + 1);
            }
        }
        if (!split.ascii.empty() && split.ascii.back().empty()) split.ascii.pop_back();
        if (bytesOred < 0x80) return split;
        split.ascii.clear();
        split.isWide = true;
        split.decoded = RemoteAddresses(addresses_, first, perRule_);
        std::wstring_view text = TextOf(split.decoded.get());
        while (!text.empty()) {
            const std::size_t comma = text.find(L',');
            split.wide.push_back(text.substr(0, comma));
            if (comma == std::wstring_view::npos) break;
            text.remove_prefix(comma + 1);
        }
        return split;
    }

    const AddressList& addresses_;
    const std::size_t perRule_;
    const std::vector<EntryId>* wanted_ = nullptr;
    std::size_t wantedCount_ = 0;
    // By wanted entry: its first place in *wanted_ (KnowPlaces), in a group
    // known as typed where one holds it (KnowTypedGroups).
    std::vector<EntryId> at_;
    bool placesKnown_ = false;
    std::size_t next_ = 0;  // the place AddFound expects next
    std::vector<GroupStart> groups_;  // in file order
    bool typedKnown_ = false;
    std::string narrowed_;  // AddFound's text a byte a character
    // The last group split for its typed items.
    mutable std::size_t splitGroup_ = NoPlace;
    mutable SplitGroup split_;
};

std::wstring ProtocolText(LONG protocol)
{
    const wchar_t* name = ProtocolName(protocol);
    return name != nullptr ? std::wstring(name) : std::to_wstring(protocol);
}

std::wstring PortsText(std::wstring_view ports) { return ports == L"*" ? L"全部端口" : ShownText(ports); }

std::wstring FlagText(VARIANT_BOOL flag)
{
    if (flag == VARIANT_TRUE) return L"是";
    if (flag == VARIANT_FALSE) return L"否";
    return std::to_wstring(flag);
}

std::wstring ProfilesText(LONG profiles)
{
    if (profiles == NET_FW_PROFILE2_ALL) return L"全部";
    return std::to_wstring(profiles);
}

// An empty text (no application, no service) as "无".
std::wstring OrNone(std::wstring_view text) { return text.empty() ? std::wstring(L"无") : ShownText(text); }

// "  方向: 入站 → 出站" for each property of was that differs from the wanted
// one (the addresses are said as + and - lines).
void WriteSettingLines(Reporter& report, const RuleProperties& was, const RuleProperties& wanted,
                       RulePropertySet differing)
{
    using P = RuleProperty;
    if (differing.Has(P::Direction))
        report.SyncSetting(L"方向", DirectionText(was.direction), DirectionText(wanted.direction));
    if (differing.Has(P::Protocol)) report.SyncSetting(L"协议", ProtocolText(was.protocol), ProtocolText(wanted.protocol));
    if (differing.Has(P::LocalPorts))
        report.SyncSetting(L"端口", PortsText(was.localPorts), PortsText(wanted.localPorts));
    if (differing.Has(P::RemotePorts))
        report.SyncSetting(L"远程端口", PortsText(was.remotePorts), PortsText(wanted.remotePorts));
    if (differing.Has(P::Action)) report.SyncSetting(L"动作", ActionText(was.action), ActionText(wanted.action));
    if (differing.Has(P::Enabled)) report.SyncSetting(L"启用", FlagText(was.enabled), FlagText(wanted.enabled));
    if (differing.Has(P::Profiles))
        report.SyncSetting(L"配置文件", ProfilesText(was.profiles), ProfilesText(wanted.profiles));
    if (differing.Has(P::InterfaceTypes))
        report.SyncSetting(L"接口类型", ShownText(was.interfaceTypes), ShownText(wanted.interfaceTypes));
    if (differing.Has(P::LocalAddresses))
        report.SyncSetting(L"本地地址", ShownText(was.localAddresses), ShownText(wanted.localAddresses));
    if (differing.Has(P::Application)) report.SyncSetting(L"程序", OrNone(was.application), OrNone(wanted.application));
    if (differing.Has(P::Service)) report.SyncSetting(L"服务", OrNone(was.service), OrNone(wanted.service));
    if (differing.Has(P::EdgeTraversal))
        report.SyncSetting(L"边缘遍历", FlagText(was.edgeTraversal), FlagText(wanted.edgeTraversal));
    if (differing.Has(P::Grouping)) report.SyncSetting(L"分组", ShownText(was.grouping), ShownText(wanted.grouping));
    if (differing.Has(P::Description))
        report.SyncSetting(L"说明", ShownText(was.description), ShownText(wanted.description));
}

// An address as a line shows it: a single IPv4 address without the mask the
// firewall gives it back with.
std::wstring ShownAddress(std::wstring_view entry)
{
    constexpr std::wstring_view SingleMask = L"/255.255.255.255";
    if (entry.size() > SingleMask.size() && entry.substr(entry.size() - SingleMask.size()) == SingleMask)
        entry.remove_suffix(SingleMask.size());
    return ShownText(entry);
}

// Gained entries are shown as typed, lost ones as the rule gave them back.
void WriteAddressLines(Reporter& report, const wchar_t* sign, const std::vector<EntryId>& entries,
                       const SyncEntries& texts, bool typed)
{
    const std::size_t shown = std::min(entries.size(), ShownAddresses);
    for (std::size_t i = 0; i < shown; ++i)
        report.SyncAddress(sign, typed ? ShownText(texts.Typed(entries[i])) : ShownAddress(texts.forms.Text(entries[i])));
    if (entries.size() > shown) report.SyncMoreAddresses(entries.size() - shown);
}

// True when a property other than the addresses (which the plan weighs) is
// among differing.
bool SettingsDiffer(RulePropertySet differing)
{
    for (std::size_t property = 0; property < RulePropertyCount; ++property) {
        const auto which = static_cast<RuleProperty>(property);
        if (which != RuleProperty::RemoteAddresses && differing.Has(which)) return true;
    }
    return false;
}

// What a sync has changed so far.
struct SyncCounts {
    std::int64_t added = 0, updated = 0, removed = 0, refused = 0;
    bool ended = false;  // its last line written
};

// The tool's rules met in the walk, kept for the changes, by their index
// among the found rules. A rule's name is the tool's name of its number
// (ToolRuleName), which is all a walk takes.
class LiveRules {
public:
    // The next rule, and its properties when they are not what is wanted
    // of its direction.
    void Add(ComPtr<INetFwRule> rule, const RuleProperties* differing)
    {
        if (differing != nullptr) states_.emplace_back(rules_.size(), std::make_unique<RuleProperties>(*differing));
        rules_.push_back(std::move(rule));
    }
    INetFwRule* Rule(std::size_t index) const { return rules_[index].get(); }
    // As read in the walk, but for its remote addresses, which its found
    // rule holds as entries (the text itself only where the entries do not
    // give it back: a text that ends with a comma, which has no item after).
    // Null when that is what is wanted of its direction.
    const RuleProperties* State(std::size_t index) const
    {
        const auto at = std::lower_bound(states_.begin(), states_.end(), index,
                                         [](const auto& state, std::size_t i) { return state.first < i; });
        return at != states_.end() && at->first == index ? at->second.get() : nullptr;
    }

private:
    std::vector<ComPtr<INetFwRule>> rules_;
    std::vector<std::pair<std::size_t, std::unique_ptr<RuleProperties>>> states_;  // by index, ascending
};

class Sync {
public:
    Sync(INetFwRules* rules, IClassFactory* ruleClass, Reporter& report, const FirewallChanges& changes,
         const RuleSettings& settings, std::vector<RuleProperties> wanted, std::wstring ports, SyncEntries& entries,
         SyncCounts& counts)
        : rules_(rules), ruleClass_(ruleClass), report_(report), changes_(changes), settings_(settings),
          wanted_(std::move(wanted)), ports_(std::move(ports)), entries_(entries), counts_(counts)
    {
        // The addresses are weighed by the plan: a rule read in the walk
        // keeps its own as entries, and is compared without them.
        for (RuleProperties& state : wanted_) state.remoteAddresses.clear();
    }

    // The one walk: each rule named exactly as the tool names its rules is
    // read; other rules with the prefix are counted and left alone. Returns
    // how many elements could not be read (reported). The rules are expected
    // to hold about expected items.
    std::int64_t Walk(std::size_t expected)
    {
        // Room for the items the rules are expected to hold, asked of memory
        // at once rather than grown and copied as they come.
        found_.Entries().reserve(expected);
        return ToolRuleWalk(rules_, report_).Visit([&](ComPtr<INetFwRule>& rule, Bstr& name) {
            const std::int64_t number = ToolRuleNumber(TextOf(name.get()), settings_.set);
            if (number == 0) {
                ++foreign_;
                return;
            }
            Bstr addresses;
            RuleProperties& state = read_;
            ReadRuleProperties(rule.get(), state, &addresses);
            // With two directions a rule counts among the rules of the
            // direction it has; with one, every rule is that direction's.
            const std::size_t slot = wanted_.size() == 2 && state.direction == NET_FW_RULE_DIR_OUT ? 1 : 0;
            found_.Begin(number, slot);
            const std::wstring_view text = TextOf(addresses.get());
            entries_.AddFound(text, found_.Entries());
            if (!text.empty() && text.back() == L',') state.remoteAddresses = text;
            const RulePropertySet differing = DifferingProperties(state, wanted_[slot]);
            found_.End(SettingsDiffer(differing));
            live_.Add(std::move(rule), differing.Empty() ? nullptr : &state);
        });
    }

    // What the rules found in the walk are to become (SyncPlan.h).
    std::vector<PlannedWrite> Plan(const std::vector<std::vector<EntryId>>& wanted, std::size_t perRule) const
    {
        return PlanSync(found_, wanted, perRule);
    }

    // The writes, in the plan's order. A request to stop ends them before
    // the next write (Interrupted), a failed call (thrown) at once.
    CommandStatus Write(const std::vector<PlannedWrite>& writes)
    {
        for (const PlannedWrite& write : writes) {
            if (InterruptionRequested()) return CommandStatus::Interrupted;
            if (write.kind == PlannedWrite::Kind::Add) Add(write);
            else if (write.kind == PlannedWrite::Kind::Update) Update(write);
            else Remove(write);
        }
        return CommandStatus::Done;
    }

    CommandStatus Finish() const
    {
        if (foreign_ != 0) report_.SyncForeign(foreign_);
        if (changes_.Previewing()) {
            report_.PreviewEnd();
            return CommandStatus::Done;
        }
        report_.SyncEnd(added_, updated_, removed_, refused_, 0);
        return refused_ != 0 ? CommandStatus::ProblemReported : CommandStatus::Done;
    }

private:
    static constexpr FirewallChanges::Outcome Made = FirewallChanges::Outcome::Made;

    // The properties of rule number in slot, holding addresses.
    NewRule Properties(const std::wstring& name, std::size_t slot, BSTR addresses, std::wstring_view formed) const
    {
        NewRule rule;
        rule.name = name;
        rule.direction = wanted_[slot].direction;
        rule.action = settings_.action;
        rule.protocol = settings_.protocol;
        rule.localPorts = ports_;
        rule.remoteAddresses = addresses;
        rule.formedAddresses = formed;
        return rule;
    }

    void Add(const PlannedWrite& write)
    {
        const std::wstring name = ToolRuleName(write.number, settings_.set);
        const Bstr addresses = MakeBstr(entries_.JoinedTyped(write.entries));
        const std::wstring formed = entries_.forms.Joined(write.entries);
        const NewRule properties = Properties(name, write.slot, addresses.get(), formed);
        const ComPtr<INetFwRule> made = MakeFirewallRule(ruleClass_, properties);
        if (changes_.Add(rules_, made.get(), properties) == Made) {
            report_.SyncAdded(name);
            ++added_;
        }
        WriteAddressLines(report_, L"+", write.gained, entries_, true);
    }

    // Each property of the live rule that differs (its addresses among
    // them) set in place (RuleDifferences.h: in the order the firewall
    // takes them). A rule that a failed setter leaves part-changed is named
    // as updated before the failure goes on.
    void Update(const PlannedWrite& write)
    {
        const RuleProperties* state = live_.State(write.rule);
        // The rule as read, its addresses made again from its entries.
        RuleProperties now = state != nullptr ? *state : wanted_[found_[write.rule].slot];
        if (now.remoteAddresses.empty()) now.remoteAddresses = entries_.forms.Joined(found_.EntriesOf(write.rule));
        RuleProperties wanted = wanted_[write.slot];
        wanted.remoteAddresses = entries_.forms.Joined(write.entries);
        const RulePropertySet differing = DifferingProperties(now, wanted);
        const std::wstring name = ToolRuleName(write.number, settings_.set);
        const Bstr addresses = MakeBstr(entries_.JoinedTyped(write.entries));
        const NewRule properties = Properties(name, write.slot, addresses.get(), wanted.remoteAddresses);
        bool changed = false;
        FirewallChanges::Outcome outcome = FirewallChanges::Outcome::Previewed;
        try {
            outcome = changes_.SetInPlace(live_.Rule(write.rule), now, wanted, properties, differing, changed);
        } catch (...) {
            if (changed) Updated(name);
            throw;
        }
        if (outcome == Made) Updated(name);
        WriteAddressLines(report_, L"+", write.gained, entries_, true);
        WriteAddressLines(report_, L"-", write.lost, entries_, false);
        WriteSettingLines(report_, now, wanted, differing);
    }

    void Updated(const std::wstring& name)
    {
        report_.SyncUpdated(name);
        ++updated_;
    }

    void Remove(const PlannedWrite& write)
    {
        const Bstr name = MakeBstr(ToolRuleName(write.number, settings_.set));
        const FirewallChanges::Outcome outcome = changes_.Remove(rules_, name.get(), live_.Rule(write.rule));
        if (outcome == FirewallChanges::Outcome::Refused) {
            ++refused_;  // reported with its code
            return;
        }
        if (outcome == Made) {
            report_.Removed(TextOf(name.get()));
            ++removed_;
        }
        WriteAddressLines(report_, L"-", write.lost, entries_, false);
    }

    INetFwRules* rules_;
    IClassFactory* ruleClass_;
    Reporter& report_;
    const FirewallChanges& changes_;
    const RuleSettings& settings_;
    std::vector<RuleProperties> wanted_;  // one a direction, without addresses
    std::wstring ports_;             // as typed
    SyncEntries& entries_;
    FoundRules found_;               // in the firewall's order
    RuleProperties read_;            // each rule's properties as the walk reads them
    LiveRules live_;                 // the same rules, for the changes
    SyncCounts& counts_;
    std::int64_t& added_ = counts_.added;
    std::int64_t& updated_ = counts_.updated;
    std::int64_t& removed_ = counts_.removed;
    std::int64_t& refused_ = counts_.refused;
    std::int64_t foreign_ = 0;
};


CommandStatus SyncRules(INetFwPolicy2* policy, const AddressList& addresses, const std::filesystem::path& file,
                        const RuleSettings& settings, Reporter& report, const FirewallChanges& changes,
                        SyncCounts& counts)
{
    ComPtr<INetFwRules> rules;
    ThrowIfFailed(policy->get_Rules(rules.put()), "get_Rules");

    // The firewall's own form of each wanted text, read back from the
    // preflight's scratch rule: the firewall gives addresses back in a form
    // of its own, so a text as typed would never equal it. A text it refuses
    // ends the command before any change.
    std::wstring ports;
    if (!PortText(settings, ports, report)) return CommandStatus::ProblemReported;
    // The wanted entries, in file order: each item of the groups' forms,
    // with the text it was typed as (what a rule is given, and shown), where
    // the firewall gave back as many items as it was given. Each group's
    // form is taken as the preflight reads it back, and not kept as text.
    SyncEntries texts(addresses, settings.addressesPerRule);
    std::vector<EntryId> entries;
    std::vector<EntryId> formed;
    FirewallForms forms;
    forms.group = [&](AddressList::const_iterator first, std::wstring_view form) {
        formed.clear();
        texts.forms.AddItems(form, formed);
        texts.Group(first, entries.size());
        entries.insert(entries.end(), formed.begin(), formed.end());
    };
    texts.Reserve(static_cast<std::size_t>(addresses.size()));
    entries.reserve(static_cast<std::size_t>(addresses.size()));
    // One class object for the command: the scratch rule and every rule made.
    const ComPtr<IClassFactory> ruleClass = RuleClass();
    if (!PreflightBatch(ruleClass.get(), addresses, file, settings, ports, report, &forms))
        return CommandStatus::ProblemReported;
    // A request to stop ends the preflight early, with forms for part of the
    // groups only: nothing is changed.
    if (InterruptionRequested()) return CommandStatus::Interrupted;

    std::vector<EntryId>().swap(formed);
    std::vector<RuleProperties> wanted;
    for (const LONG direction : DirectionCodes(settings.directions)) {
        RuleProperties state;
        state.direction = direction;
        state.action = settings.action;
        state.protocol = settings.protocol;
        state.localPorts = forms.ports;
        wanted.push_back(std::move(state));
    }
    const ProbedBatch batch{ruleClass.get(), addresses, settings, ports};
    changes.BeforeFirstChange(FirstChangeStep(rules.get(), &batch, report));

    const std::size_t slots = wanted.size();
    Sync sync(rules.get(), ruleClass.get(), report, changes, settings, std::move(wanted), std::move(ports),
              texts, counts);
    // Each direction's rules hold the same wanted entries.
    std::vector<std::vector<EntryId>> wantedEntries(slots);
    for (std::size_t slot = 1; slot < slots; ++slot) wantedEntries[slot] = entries;
    wantedEntries[0] = std::move(entries);
    texts.Expect(wantedEntries[0]);
    const std::int64_t unreadable = sync.Walk(wantedEntries[0].size() * slots);
    // A walk ended by a request to stop has not seen every rule: nothing is
    // changed on a partial view, nor when an element that may be one of the
    // tool's rules could not be read.
    if (InterruptionRequested()) return CommandStatus::Interrupted;
    if (unreadable != 0) {
        report.SyncUnreadable(unreadable);
        counts.ended = true;
        return CommandStatus::ProblemReported;
    }
    const std::vector<PlannedWrite> writes = sync.Plan(wantedEntries, settings.addressesPerRule);
    // The typed texts the writes give and show, found while the wanted
    // entries are at hand.
    if (!writes.empty()) texts.KnowTypedGroups();
    std::vector<std::vector<EntryId>>().swap(wantedEntries);
    const CommandStatus status = sync.Write(writes);
    if (status != CommandStatus::Done) return status;
    counts.ended = true;
    return sync.Finish();
}

}  // namespace

CommandStatus SyncToolRules(INetFwPolicy2* policy, const AddressList& addresses, const std::filesystem::path& file,
                            const RuleSettings& settings, Reporter& report, const FirewallChanges& changes)
{
    // A sync that a failed call or a request to stop ends says what it did
    // before the failure's or the interruption's own line; a preview did
    // nothing.
    SyncCounts counts;
    const auto cutShort = [&] {
        if (!counts.ended && !changes.Previewing())
            report.SyncCutShort(counts.added, counts.updated, counts.removed, counts.refused);
    };
    try {
        const CommandStatus status = SyncRules(policy, addresses, file, settings, report, changes, counts);
        if (status == CommandStatus::Interrupted) cutShort();
        return status;
    } catch (const FirewallException&) {
        cutShort();
        throw;
    }
}
