#include <new>

#include "standin/FirewallObjects.h"
#include "standin/RuleProperties.h"
#include "standin/RuleValidation.h"

namespace {

// Asked for by INetFwRules::Add only: a rule object of the simulated firewall
// answers with itself, so that Add can read its properties. A query is safe
// on any object, where a cast would not be: under Wine the rule given to Add
// may be another program's. {5E1D7C2A-8B43-4F6E-9A0D-3C7B21E4F865}
constexpr IID OwnRuleObject = {0x5e1d7c2a, 0x8b43, 0x4f6e, {0x9a, 0x0d, 0x3c, 0x7b, 0x21, 0xe4, 0xf8, 0x65}};

// A text property in a new BSTR of the caller's.
HRESULT GiveText(std::wstring_view text, BSTR* out)
{
    *out = AllocateServerString(text);
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// A name property: none is a null BSTR, as Windows gives it.
HRESULT GiveName(std::wstring_view text, BSTR* out)
{
    if (text.empty()) {
        *out = nullptr;
        return S_OK;
    }
    return GiveText(text, out);
}

}  // namespace

HRESULT NetFwRule_create(REFIID iid, void** object)
{
    std::unique_ptr<RuleRecord> properties(new (std::nothrow) RuleRecord());
    if (!properties) return HandOut<NetFwRule>(nullptr, iid, object);
    return HandOut(new (std::nothrow) NetFwRule(std::move(properties)), iid, object);
}

bool NetFwRule::Implements(REFIID iid) const
{
    return iid == IidOf<IUnknown>() || iid == IidOf<IDispatch>() || iid == IidOf<INetFwRule>() ||
           iid == OwnRuleObject;
}

ComPtr<NetFwRule> NetFwRule::Own(INetFwRule* rule)
{
    void* object = nullptr;
    if (FAILED(rule->QueryInterface(OwnRuleObject, &object)) || object == nullptr) return {};
    return ComPtr<NetFwRule>(static_cast<NetFwRule*>(static_cast<INetFwRule*>(object)));
}

HRESULT NetFwRule::Properties(const RuleRecord*& rule, RuleRecord& scratch)
{
    if (own_) {
        rule = own_.get();
        return S_OK;
    }
    if (const HRESULT read = Stored([&](const RuleRecord& stored) {
            scratch = stored;
            return S_OK;
        });
        FAILED(read))
        return read;
    rule = &scratch;
    return S_OK;
}

HRESULT NetFwRule::Stored(const std::function<HRESULT(const RuleRecord&)>& give)
{
    return walk_->Give(index_, give);
}

HRESULT NetFwRule::Begin(RuleRecord*& rule)
{
    if (own_) {
        rule = own_.get();
        return S_OK;
    }
    // A stored rule is the firewall's: as on Windows, a process without
    // rights may read it but change nothing of it.
    if (!MayChangeRules()) return E_ACCESSDENIED;
    if (!edit_) {
        edit_.reset(new (std::nothrow) Edit());
        if (!edit_) return E_OUTOFMEMORY;
    }
    std::unique_ptr<RuleRecord>& changed = edit_->changed;
    if (!changed) {
        changed.reset(new (std::nothrow) RuleRecord());
        if (!changed) return E_OUTOFMEMORY;
    }
    // The stored rule as it is now: what another program changed meanwhile
    // is kept, and the check sees the protocol the rule really has.
    if (const HRESULT read = walk_->Store().Read(walk_->KeyOf(index_), *changed); FAILED(read)) return read;
    rule = changed.get();
    return S_OK;
}

HRESULT NetFwRule::Commit()
{
    if (own_) return S_OK;
    const HRESULT stored = walk_->Store().Change(walk_->KeyOf(index_), *edit_->changed);
    WalkReads::NoteStoredChange();
    if (SUCCEEDED(stored)) {
        edit_->name = std::move(edit_->changed->name);
        edit_->renamed = true;
    }
    edit_->changed.reset();
    return stored;
}

template <class Value, class Give>
HRESULT NetFwRule::Get(FaultOperation operation, Value* out, Give give)
{
    if (const auto fault = InjectedFault(operation)) {
        if (out != nullptr) *out = Value{};
        return *fault;
    }
    if (out == nullptr) return E_POINTER;
    *out = Value{};
    if (own_) return give(*own_, *out);
    return Stored([&](const RuleRecord& rule) { return give(rule, *out); });
}

HRESULT NetFwRule::get_Name(BSTR* name)
{
    // The name needs no read: the walk met the rule by it, and a setter of
    // this object keeps it current.
    if (const auto fault = InjectedFault(FaultOperation::GetName)) {
        if (name != nullptr) *name = nullptr;
        return *fault;
    }
    if (name == nullptr) return E_POINTER;
    if (own_) return GiveText(own_->name, name);
    if (edit_ && edit_->renamed) return GiveText(edit_->name, name);
    return walk_->Rules().WithName(index_, [name](std::wstring_view text) { return GiveText(text, name); });
}

HRESULT NetFwRule::get_Description(BSTR* description)
{
    return Get(FaultOperation::GetDescription, description,
               [](const RuleRecord& rule, BSTR& out) { return GiveText(rule.description, &out); });
}

HRESULT NetFwRule::get_Protocol(LONG* protocol)
{
    return Get(FaultOperation::GetProtocol, protocol, [](const RuleRecord& rule, LONG& out) {
        out = rule.protocol;
        return S_OK;
    });
}

HRESULT NetFwRule::get_LocalPorts(BSTR* ports)
{
    return Get(FaultOperation::GetLocalPorts, ports,
               [](const RuleRecord& rule, BSTR& out) { return GiveText(rule.localPorts, &out); });
}

HRESULT NetFwRule::get_RemoteAddresses(BSTR* addresses)
{
    return Get(FaultOperation::GetRemoteAddresses, addresses, [this](const RuleRecord& rule, BSTR& out) {
        if (own_ && ownFormed_) return GiveText(*ownFormed_, &out);
        return GiveText(NormalRemoteAddresses(rule.remoteAddresses), &out);
    });
}

HRESULT NetFwRule::get_Direction(NET_FW_RULE_DIRECTION* direction)
{
    return Get(FaultOperation::GetDirection, direction, [](const RuleRecord& rule, NET_FW_RULE_DIRECTION& out) {
        out = static_cast<NET_FW_RULE_DIRECTION>(rule.direction);
        return S_OK;
    });
}

HRESULT NetFwRule::get_Enabled(VARIANT_BOOL* enabled)
{
    return Get(FaultOperation::GetEnabled, enabled, [](const RuleRecord& rule, VARIANT_BOOL& out) {
        out = RuleFlag(rule.enabled);
        return S_OK;
    });
}

HRESULT NetFwRule::get_Grouping(BSTR* grouping)
{
    return Get(FaultOperation::GetGrouping, grouping,
               [](const RuleRecord& rule, BSTR& out) { return GiveText(rule.grouping, &out); });
}

HRESULT NetFwRule::get_Action(NET_FW_ACTION* action)
{
    return Get(FaultOperation::GetAction, action, [](const RuleRecord& rule, NET_FW_ACTION& out) {
        out = static_cast<NET_FW_ACTION>(rule.action);
        return S_OK;
    });
}

HRESULT NetFwRule::get_Profiles(LONG* profiles)
{
    return Get(FaultOperation::GetProfiles, profiles, [](const RuleRecord& rule, LONG& out) {
        out = rule.profiles;
        return S_OK;
    });
}

HRESULT NetFwRule::get_InterfaceTypes(BSTR* types)
{
    return Get(FaultOperation::GetInterfaceTypes, types,
               [](const RuleRecord& rule, BSTR& out) { return GiveText(rule.interfaceTypes, &out); });
}

HRESULT NetFwRule::get_RemotePorts(BSTR* ports)
{
    return Get(FaultOperation::GetRemotePorts, ports,
               [](const RuleRecord& rule, BSTR& out) { return GiveText(rule.remotePorts, &out); });
}

HRESULT NetFwRule::get_LocalAddresses(BSTR* addresses)
{
    return Get(FaultOperation::GetLocalAddresses, addresses, [](const RuleRecord& rule, BSTR& out) {
        return GiveText(NormalLocalAddresses(rule.localAddresses), &out);
    });
}

HRESULT NetFwRule::get_ApplicationName(BSTR* application)
{
    return Get(FaultOperation::GetApplicationName, application,
               [](const RuleRecord& rule, BSTR& out) { return GiveName(rule.applicationName, &out); });
}

HRESULT NetFwRule::get_ServiceName(BSTR* service)
{
    return Get(FaultOperation::GetServiceName, service,
               [](const RuleRecord& rule, BSTR& out) { return GiveName(rule.serviceName, &out); });
}

HRESULT NetFwRule::get_EdgeTraversal(VARIANT_BOOL* traversal)
{
    return Get(FaultOperation::GetEdgeTraversal, traversal, [](const RuleRecord& rule, VARIANT_BOOL& out) {
        out = RuleFlag(rule.edgeTraversal);
        return S_OK;
    });
}

HRESULT NetFwRule::put_Name(BSTR name) { return PutRuleName(*this, TextOf(name)); }

HRESULT NetFwRule::put_Description(BSTR description) { return PutRuleDescription(*this, TextOf(description)); }

HRESULT NetFwRule::put_Protocol(LONG protocol) { return PutRuleProtocol(*this, protocol); }

HRESULT NetFwRule::put_LocalPorts(BSTR ports) { return PutRuleLocalPorts(*this, TextOf(ports)); }

HRESULT NetFwRule::put_RemoteAddresses(BSTR addresses)
{
    if (!own_) return PutRuleRemoteAddresses(*this, TextOf(addresses));
    // A new rule's addresses are read back as often as they are set (a
    // caller checking a text reads back the form it takes): the form made
    // by the setter's check is kept for its getter.
    std::wstring formed;
    const HRESULT result = PutRuleRemoteAddresses(*this, TextOf(addresses), &formed);
    if (SUCCEEDED(result)) ownFormed_ = std::move(formed);
    return result;
}

HRESULT NetFwRule::put_Direction(NET_FW_RULE_DIRECTION direction) { return PutRuleDirection(*this, direction); }

HRESULT NetFwRule::put_InterfaceTypes(BSTR types) { return PutRuleInterfaceTypes(*this, TextOf(types)); }

HRESULT NetFwRule::put_Enabled(VARIANT_BOOL enabled) { return PutRuleEnabled(*this, enabled); }

HRESULT NetFwRule::put_Grouping(BSTR grouping) { return PutRuleGrouping(*this, TextOf(grouping)); }

HRESULT NetFwRule::put_Profiles(LONG profiles) { return PutRuleProfiles(*this, profiles); }

HRESULT NetFwRule::put_Action(NET_FW_ACTION action) { return PutRuleAction(*this, action); }

HRESULT NetFwRule::put_RemotePorts(BSTR ports) { return PutRuleRemotePorts(*this, TextOf(ports)); }

HRESULT NetFwRule::put_LocalAddresses(BSTR addresses) { return PutRuleLocalAddresses(*this, TextOf(addresses)); }

HRESULT NetFwRule::put_ApplicationName(BSTR application)
{
    return PutRuleApplicationName(*this, TextOf(application));
}

HRESULT NetFwRule::put_ServiceName(BSTR service) { return PutRuleServiceName(*this, TextOf(service)); }

HRESULT NetFwRule::put_EdgeTraversal(VARIANT_BOOL traversal) { return PutRuleEdgeTraversal(*this, traversal); }
