#include "firewall/Preflight.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "firewall/AddFirewallRule.h"
#include "console/ShownText.h"
#include "firewall/ComCalls.h"
#include "firewall/EveryAddress.h"
#include "firewall/FirewallException.h"
#include "firewall/RemoteAddresses.h"
#include "firewall/RuleWalk.h"
#include "platform/AnsiText.h"
#include "platform/Interruption.h"

namespace {

// Refused lines shown before the rest are only counted.
constexpr std::uint64_t MostShownEntries = 20;

// The characters of a refused entry shown at most.
constexpr std::size_t MostShownCharacters = 200;
// No character of an ANSI code page takes more than four bytes (UTF-8,
// GB18030): the first MostShownCharacters + 1 characters lie in these bytes.
constexpr std::size_t ShownBytes = 4 * (MostShownCharacters + 1);

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// The firewall refuses a value it does not accept with E_INVALIDARG; any
// other failure is a failed call, not a verdict on the text.
bool Refused(HRESULT result) { return result == E_INVALIDARG; }

class Preflight {
public:
    Preflight(IClassFactory* ruleClass, const AddressList& addresses, const std::filesystem::path& file,
              const RuleSettings& settings, Reporter& report, FirewallForms* forms)
        : ruleClass_(ruleClass), addresses_(addresses), file_(ShownFileName(file)), settings_(settings),
          report_(report), forms_(forms), scratch_(NewRuleObject(ruleClass)), walked_(addresses.begin())
    {
    }

    bool Run(std::wstring_view ports)
    {
        TryPorts(ports);
        for (AddressList::const_iterator next = NextAddress(addresses_, addresses_.begin());
             next != addresses_.end();) {
            // A request to stop ends the check; the caller sees it and adds nothing.
            if (InterruptionRequested()) return true;
            const AddressList::const_iterator group = next;
            // The text as the add hands it on; next moves past the group even
            // when it is too long.
            HRESULT result = S_OK;
            bool tooLong = false, cut = false;
            // A group with an entry for every address is not tried whole: the
            // firewall may take it, or refuse it for the mix, which would
            // hide the entry's own reason. The entries are looked at as the
            // group's text is made.
            bool everyAddress = false;
            std::optional<Bstr> text;
            try {
                text.emplace(TrialAddresses(addresses_, next, settings_.addressesPerRule, cut,
                                            settings_.allowAny ? nullptr : &everyAddress));
            } catch (const TextTooLong&) {
                tooLong = true;
            }
            if (text && !everyAddress) result = TryAddresses(text->get());
            // Its entries may be made alone next: the group's text goes first.
            text.reset();
            if (cut && !everyAddress && !Refused(result)) result = TryWhole(group, settings_.addressesPerRule);
            CheckGroup(group, next, tooLong, everyAddress, result);
        }
        if (refusedEntries_ > MostShownEntries)
            report_.MoreEntriesRefused(refusedEntries_ - MostShownEntries);
        if (everyAddressEntries_ > MostShownEntries)
            report_.MoreEveryAddressEntries(everyAddressEntries_ - MostShownEntries);
        if (firstCall_ != nullptr) ReportAndThrow(firstCall_, firstCode_);
        return !tooLong_ && !everyAddressFound_;
    }

private:
    // The protocol and the port text, set as a rule is made (direction,
    // protocol, ports) on a scratch rule of each direction the command makes:
    // the firewall takes some port keywords for one direction only. The first
    // one is the scratch rule the addresses are tried on.
    void TryPorts(std::wstring_view ports)
    {
        const std::vector<LONG> directions = DirectionCodes(settings_.directions);
        // The local ports are accepted only once the protocol is TCP or UDP.
        const bool hasPorts = settings_.protocol != AnyProtocol;
        const Bstr portsText = hasPorts ? MakeBstr(ports) : Bstr();
        std::vector<LONG> refusedIn;
        HRESULT refusal = S_OK;
        for (const LONG direction : directions) {
            ComPtr<INetFwRule> other;
            if (direction != directions.front()) other = NewRuleObject(ruleClass_);
            INetFwRule* rule = other ? other.get() : scratch_.get();
            ThrowIfFailed(rule->put_Direction(static_cast<NET_FW_RULE_DIRECTION>(direction)), "put_Direction");
            ThrowIfFailed(rule->put_Protocol(settings_.protocol), "put_Protocol");
            if (!hasPorts) continue;
            const HRESULT result = rule->put_LocalPorts(portsText.get());
            ThrowUnlessRefused(result, "put_LocalPorts");
            if (Refused(result)) {
                refusedIn.push_back(direction);
                refusal = result;
            } else if (forms_ != nullptr && rule == scratch_.get()) {
                Bstr formed;
                ThrowIfFailed(rule->get_LocalPorts(formed.put()), "get_LocalPorts");
                forms_->ports = TextOf(formed.get());
            }
        }
        if (refusedIn.empty()) return;
        const wchar_t* only = refusedIn.size() == directions.size()          ? L""
                              : refusedIn.front() == NET_FW_RULE_DIR_IN ? L"入站规则的"
                                                                          : L"出站规则的";
        report_.PortsRefused(only, ports);
        Note("put_LocalPorts", refusal);
    }

    void Note(const char* call, HRESULT code)
    {
        if (firstCall_ != nullptr) return;
        firstCall_ = call;
        firstCode_ = code;
    }

    static void ThrowUnlessRefused(HRESULT result, const char* call)
    {
        if (!Refused(result)) ThrowIfFailed(result, call);
    }

    HRESULT TryAddresses(BSTR text)
    {
        const HRESULT result = scratch_->put_RemoteAddresses(text);
        ThrowUnlessRefused(result, "put_RemoteAddresses");
        return result;
    }

    // The whole text of the count entries from first on, after a firewall
    // took their trial's cut text (RemoteAddresses.h): its verdict is always
    // the one on the whole.
    HRESULT TryWhole(AddressList::const_iterator first, std::size_t count)
    {
        return TryAddresses(RemoteAddresses(addresses_, first, count).get());
    }

    // The entry's addresses tried alone, cut as the group's are.
    HRESULT TryAlone(AddressList::const_iterator entry)
    {
        const AddressList::const_iterator first = entry;
        bool cut = false;
        HRESULT result = TryAddresses(TrialAddresses(addresses_, entry, 1, cut).get());
        if (cut && !Refused(result)) result = TryWhole(first, 1);
        return result;
    }

    // The line number (from 1) of an entry at or after the last one asked
    // about: groups are checked in file order, so the file is walked once.
    std::uint64_t LineOf(AddressList::const_iterator entry)
    {
        for (; walked_ != entry; ++walked_) ++walkedLine_;
        return walkedLine_;
    }

    // The group's own result; tooLong when its text could not be made,
    // everyAddress when it holds an entry for every address (named already).
    void CheckGroup(AddressList::const_iterator group, AddressList::const_iterator end, bool tooLong,
                    bool everyAddress, HRESULT result)
    {
        if (tooLong) {
            report_.GroupTooLong(file_, LineOf(group), EntriesIn(group, end));
            tooLong_ = true;
            return;
        }
        if (everyAddress) {
            // Named, and the rest of the group's entries each tried alone, so
            // that one run names every line to mend.
            NameRefusedEntries(group, end, true);
            return;
        }
        if (!Refused(result)) {
            if (forms_ == nullptr && settings_.allowAny) return;
            Bstr formed;
            if (forms_ == nullptr) {
                // Only for the check of every address: a firewall whose rule
                // cannot give its addresses back (Wine's own objects answer
                // E_NOTIMPL) leaves that check to the text, as the add never
                // needed the getter.
                const HRESULT read = scratch_->get_RemoteAddresses(formed.put());
                if (read == E_NOTIMPL) return;
                ThrowIfFailed(read, "get_RemoteAddresses");
            } else {
                formed = ReadBackAddresses();
            }
            if (!settings_.allowAny && HoldsEveryAddress(formed.get())) {
                NameEntriesGivenBackAsEvery(group, end);
                return;
            }
            if (forms_ != nullptr && forms_->group) forms_->group(group, TextOf(formed.get()));
            return;
        }
        Note("put_RemoteAddresses", result);
        const std::uint64_t refusedHere = NameRefusedEntries(group, end, false);
        if (refusedHere == 0 && !groupTooBigShown_) {
            report_.GroupRefused(EntriesIn(group, end));
            groupTooBigShown_ = true;
        }
    }

    Bstr ReadBackAddresses()
    {
        Bstr formed;
        ThrowIfFailed(scratch_->get_RemoteAddresses(formed.put()), "get_RemoteAddresses");
        return formed;
    }

    // True when the firewall's form of a list has the item "*" (every
    // address), or is empty, which the firewall reads as every address.
    static bool HoldsEveryAddress(BSTR formed)
    {
        // An item "*" is a '*' with a comma or an end on each side: the text
        // is looked over for '*' alone, which a list of addresses lacks.
        const std::wstring_view text = TextOf(formed);
        for (std::size_t at = text.find(L'*'); at != std::wstring_view::npos; at = text.find(L'*', at + 1))
            if ((at == 0 || text[at - 1] == L',') && (at + 1 == text.size() || text[at + 1] == L',')) return true;
        return text.empty();
    }

    // True when the entry's address (without its comment) stands for every
    // address by its text.
    static bool StandsForEveryAddressByText(std::string_view entry)
    {
        const std::string_view address = AddressOf(entry);
        return !address.empty() && StandsForEveryAddress(address);
    }

    void NameEveryAddressEntry(AddressList::const_iterator entry)
    {
        everyAddressFound_ = true;
        if (++everyAddressEntries_ <= MostShownEntries)
            report_.EveryAddressEntry(file_, LineOf(entry), *entry);
    }

    // The firewall took the group and gives it back as every address: each
    // entry is tried alone, and each one given back so is named. When none
    // is alone, the group is named as a whole.
    void NameEntriesGivenBackAsEvery(AddressList::const_iterator group, AddressList::const_iterator end)
    {
        const std::uint64_t firstLine = LineOf(group);
        bool named = false;
        for (AddressList::const_iterator entry = group; entry != end; ++entry) {
            if (!CarriesAddress(*entry)) continue;
            if (Refused(TryAlone(entry))) continue;
            if (!HoldsEveryAddress(ReadBackAddresses().get())) continue;
            NameEveryAddressEntry(entry);
            named = true;
        }
        if (named) return;
        everyAddressFound_ = true;
        report_.GroupEveryAddress(file_, firstLine, EntriesIn(group, end));
    }

    // Which entries of the group does the firewall refuse? Each is tried
    // alone and each refused one is named; returns how many were refused.
    // With everyAddress, an entry for every address by its text is named as
    // such instead, in file order with the others.
    std::uint64_t NameRefusedEntries(AddressList::const_iterator group, AddressList::const_iterator end,
                                     bool everyAddress)
    {
        std::uint64_t refusedHere = 0;
        for (AddressList::const_iterator entry = group; entry != end; ++entry) {
            const std::string_view address = *entry;
            if (!CarriesAddress(address)) continue;
            if (everyAddress && StandsForEveryAddressByText(address)) {
                NameEveryAddressEntry(entry);
                continue;
            }
            const HRESULT result = TryAlone(entry);
            if (!Refused(result)) continue;
            Note("put_RemoteAddresses", result);
            ++refusedHere;
            if (++refusedEntries_ <= MostShownEntries)
                report_.EntryRefused(file_, LineOf(entry), address);
        }
        return refusedHere;
    }

    std::uint64_t EntriesIn(AddressList::const_iterator group, AddressList::const_iterator end) const
    {
        std::uint64_t count = 0;
        for (; group != end; ++group)
            if (CarriesAddress(*group)) ++count;
        return count;
    }

    IClassFactory* ruleClass_;  // borrowed
    const AddressList& addresses_;
    const std::string file_;  // as the lines show it
    const RuleSettings& settings_;
    Reporter& report_;
    FirewallForms* forms_;  // may be null
    ComPtr<INetFwRule> scratch_;
    AddressList::const_iterator walked_;
    std::uint64_t walkedLine_ = 1;
    std::uint64_t refusedEntries_ = 0;
    std::uint64_t everyAddressEntries_ = 0;
    bool everyAddressFound_ = false;
    bool groupTooBigShown_ = false;
    bool tooLong_ = false;
    const char* firstCall_ = nullptr;
    HRESULT firstCode_ = S_OK;
};

}  // namespace

std::wstring ShownEntry(std::string_view entry)
{
    const std::string_view head = entry.substr(0, ShownBytes);
    const bool whole = head.size() == entry.size();
    std::wstring shown = DecodeAnsi(head);
    if (whole && shown.size() <= MostShownCharacters) return ShownText(shown);
    const std::size_t length = whole ? shown.size() : DecodedLength(entry);
    if (shown.size() > MostShownCharacters) {
        // A character beyond the Basic Multilingual Plane (two code units)
        // is shown whole or not at all.
        const bool pairCut = IsHighSurrogate(shown[MostShownCharacters - 1]);
        shown.resize(MostShownCharacters - (pairCut ? 1 : 0));
    }
    return ShownText(shown) + L"…（共 " + std::to_wstring(length) + L" 个字符）";
}

bool PreflightBatch(IClassFactory* ruleClass, const AddressList& addresses, const std::filesystem::path& file,
                    const RuleSettings& settings, std::wstring_view ports, Reporter& report, FirewallForms* forms)
{
    return Preflight(ruleClass, addresses, file, settings, report, forms).Run(ports);
}
