#include "firewall/Preflight.h"

#include <cstdint>
#include <string>

#include "firewall/AddFirewallRule.h"
#include "firewall/ComCalls.h"
#include "firewall/FirewallException.h"
#include "firewall/RemoteAddresses.h"
#include "firewall/RuleWalk.h"
#include "platform/AnsiText.h"
#include "platform/Interruption.h"

namespace {

// Refused lines shown before the rest are only counted.
constexpr std::uint64_t MostShownEntries = 20;

// The firewall refuses a value it does not accept with E_INVALIDARG; any
// other failure is a failed call, not a verdict on the text.
bool Refused(HRESULT result) { return result == E_INVALIDARG; }

class Preflight {
public:
    Preflight(IClassFactory* ruleClass, const AddressList& addresses, const std::filesystem::path& file,
              const RuleSettings& settings, Reporter& report, FirewallForms* forms)
        : addresses_(addresses), file_(ShownFileName(file)), settings_(settings), report_(report), forms_(forms),
          scratch_(NewRuleObject(ruleClass)), walked_(addresses.begin())
    {
    }

    bool Run(std::wstring_view ports)
    {
        // The local ports are accepted only once the protocol is TCP or UDP.
        ThrowIfFailed(scratch_->put_Protocol(settings_.protocol), "put_Protocol");
        if (settings_.protocol != AnyProtocol) {
            const Bstr portsText = MakeBstr(ports);
            const HRESULT portsResult = scratch_->put_LocalPorts(portsText.get());
            if (Refused(portsResult)) {
                report_.PortsRefused(ports);
                Note("put_LocalPorts", portsResult);
            }
            ThrowUnlessRefused(portsResult, "put_LocalPorts");
            if (forms_ != nullptr && !Refused(portsResult)) {
                Bstr formed;
                ThrowIfFailed(scratch_->get_LocalPorts(formed.put()), "get_LocalPorts");
                forms_->ports = TextOf(formed.get());
            }
        }

        for (AddressList::const_iterator next = NextAddress(addresses_, addresses_.begin());
             next != addresses_.end();) {
            // A request to stop ends the check; the caller sees it and adds nothing.
            if (InterruptionRequested()) return true;
            const AddressList::const_iterator group = next;
            // The text as the add hands it on; next moves past the group even
            // when it is too long.
            HRESULT result = S_OK;
            bool tooLong = false;
            try {
                const Bstr text = RemoteAddresses(addresses_, next, settings_.addressesPerRule);
                result = TryAddresses(text.get());
            } catch (const TextTooLong&) {
                tooLong = true;
            }
            CheckGroup(group, next, tooLong, result);
        }
        if (refusedEntries_ > MostShownEntries)
            report_.MoreEntriesRefused(refusedEntries_ - MostShownEntries);
        if (firstCall_ != nullptr) ReportAndThrow(firstCall_, firstCode_);
        return !tooLong_;
    }

private:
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

    // The line number (from 1) of an entry at or after the last one asked
    // about: groups are checked in file order, so the file is walked once.
    std::uint64_t LineOf(AddressList::const_iterator entry)
    {
        for (; walked_ != entry; ++walked_) ++walkedLine_;
        return walkedLine_;
    }

    // The group's own result; tooLong when its text could not be made.
    void CheckGroup(AddressList::const_iterator group, AddressList::const_iterator end, bool tooLong, HRESULT result)
    {
        if (tooLong) {
            report_.GroupTooLong(file_, LineOf(group), EntriesIn(group, end));
            tooLong_ = true;
            return;
        }
        if (!Refused(result)) {
            if (forms_ != nullptr) {
                Bstr formed;
                ThrowIfFailed(scratch_->get_RemoteAddresses(formed.put()), "get_RemoteAddresses");
                forms_->groups.emplace_back(TextOf(formed.get()));
            }
            return;
        }
        Note("put_RemoteAddresses", result);
        // Which entries does the firewall refuse? Each is tried alone.
        std::uint64_t refusedHere = 0;
        for (AddressList::const_iterator entry = group; entry != end; ++entry) {
            const std::string_view address = *entry;
            if (address.empty()) continue;
            AddressList::const_iterator alone = entry;
            if (!Refused(TryAddresses(RemoteAddresses(addresses_, alone, 1).get()))) continue;
            ++refusedHere;
            if (++refusedEntries_ <= MostShownEntries)
                report_.EntryRefused(file_, LineOf(entry), DecodeAnsi(address));
        }
        if (refusedHere == 0 && !groupTooBigShown_) {
            report_.GroupRefused(EntriesIn(group, end));
            groupTooBigShown_ = true;
        }
    }

    std::uint64_t EntriesIn(AddressList::const_iterator group, AddressList::const_iterator end) const
    {
        std::uint64_t count = 0;
        for (; group != end; ++group)
            if (!(*group).empty()) ++count;
        return count;
    }

    const AddressList& addresses_;
    const std::string file_;  // as the lines show it
    const RuleSettings& settings_;
    Reporter& report_;
    FirewallForms* forms_;  // may be null
    ComPtr<INetFwRule> scratch_;
    AddressList::const_iterator walked_;
    std::uint64_t walkedLine_ = 1;
    std::uint64_t refusedEntries_ = 0;
    bool groupTooBigShown_ = false;
    bool tooLong_ = false;
    const char* firstCall_ = nullptr;
    HRESULT firstCode_ = S_OK;
};

}  // namespace

bool PreflightBatch(IClassFactory* ruleClass, const AddressList& addresses, const std::filesystem::path& file,
                    const RuleSettings& settings, std::wstring_view ports, Reporter& report, FirewallForms* forms)
{
    return Preflight(ruleClass, addresses, file, settings, report, forms).Run(ports);
}
