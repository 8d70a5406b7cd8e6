#pragma once
// Every COM object of the stand-in DLL, and how each is made. The methods the
// tool calls are defined in the file named for the class; every other method
// of the interfaces answers E_NOTIMPL here, where it is declared.

#include <memory>
#include <string_view>
#include <vector>

#include <ComApi.h>

#include "platform/win32/standin/ComObject.h"
#include "platform/win32/standin/RegistryStore.h"
#include "standin/RuleRecord.h"

// The whole text of a BSTR (embedded NULs included); a null BSTR is the
// empty text, as in COM.
inline std::wstring_view BstrText(BSTR text) noexcept
{
    return text == nullptr ? std::wstring_view() : std::wstring_view(text, SysStringLen(text));
}

// The answer to "may this process change the rules?": VEK_FIREWALL_ADMIN=1 or
// 0 when set, the process's administrator rights otherwise (Rights.cpp).
bool MayChangeRules();

// The class objects of NetFwPolicy2 and NetFwRule (ClassFactory.cpp). They
// live as long as the DLL and are not counted as objects; LockServer is.
HRESULT GetClassFactory(REFCLSID clsid, REFIID iid, void** object);
LONG ServerLocks() noexcept;

// INetFwPolicy2: holds the store open for as long as it or a collection made
// from it lives.
class NetFwPolicy2 final : public DispatchObject<INetFwPolicy2> {
public:
    explicit NetFwPolicy2(std::shared_ptr<RegistryStore> store) : store_(std::move(store)) {}

    HRESULT STDMETHODCALLTYPE get_Rules(INetFwRules** rules) override;

    HRESULT STDMETHODCALLTYPE get_CurrentProfileTypes(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FirewallEnabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_FirewallEnabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ExcludedInterfaces(NET_FW_PROFILE_TYPE2, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ExcludedInterfaces(NET_FW_PROFILE_TYPE2, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_BlockAllInboundTraffic(NET_FW_PROFILE_TYPE2, VARIANT_BOOL*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_BlockAllInboundTraffic(NET_FW_PROFILE_TYPE2, VARIANT_BOOL) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_NotificationsDisabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_NotificationsDisabled(NET_FW_PROFILE_TYPE2, VARIANT_BOOL) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_UnicastResponsesToMulticastBroadcastDisabled(NET_FW_PROFILE_TYPE2,
                                                                               VARIANT_BOOL*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_UnicastResponsesToMulticastBroadcastDisabled(NET_FW_PROFILE_TYPE2,
                                                                               VARIANT_BOOL) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ServiceRestriction(INetFwServiceRestriction**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableRuleGroup(LONG, BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsRuleGroupEnabled(LONG, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RestoreLocalFirewallDefaults() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DefaultInboundAction(NET_FW_PROFILE_TYPE2, NET_FW_ACTION*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultInboundAction(NET_FW_PROFILE_TYPE2, NET_FW_ACTION) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultOutboundAction(NET_FW_PROFILE_TYPE2, NET_FW_ACTION*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultOutboundAction(NET_FW_PROFILE_TYPE2, NET_FW_ACTION) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_IsRuleGroupCurrentlyEnabled(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LocalPolicyModifyState(NET_FW_MODIFY_STATE*) override { return E_NOTIMPL; }

protected:
    bool Implements(REFIID iid) const override;

private:
    std::shared_ptr<RegistryStore> store_;
};

// INetFwRules: the live collection over the store. Add and Remove change the
// store at once and need MayChangeRules() (E_ACCESSDENIED otherwise).
class NetFwRules final : public DispatchObject<INetFwRules> {
public:
    explicit NetFwRules(std::shared_ptr<RegistryStore> store) : store_(std::move(store)) {}

    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
    HRESULT STDMETHODCALLTYPE Add(INetFwRule* rule) override;
    HRESULT STDMETHODCALLTYPE Remove(BSTR name) override;
    HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) override;

    HRESULT STDMETHODCALLTYPE Item(BSTR, INetFwRule**) override { return E_NOTIMPL; }

protected:
    bool Implements(REFIID iid) const override;

private:
    std::shared_ptr<RegistryStore> store_;
};

// A firewall rule object: the properties of one rule, checked as the firewall
// checks them (src/standin/RuleProperties.h). It is not in the store until
// INetFwRules::Add, which takes a copy of its properties.
class NetFwRule final : public DispatchObject<INetFwRule> {
public:
    explicit NetFwRule(RuleRecord record = {}) : record_(std::move(record)) {}

    // The rule object of this DLL behind rule, with a reference; null for a
    // rule object of anyone else.
    static ComReference<NetFwRule> Own(INetFwRule* rule);
    const RuleRecord& Record() const { return record_; }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
    HRESULT STDMETHODCALLTYPE put_Description(BSTR description) override;
    HRESULT STDMETHODCALLTYPE put_Grouping(BSTR grouping) override;
    HRESULT STDMETHODCALLTYPE put_Action(NET_FW_ACTION action) override;
    HRESULT STDMETHODCALLTYPE put_Direction(NET_FW_RULE_DIRECTION direction) override;
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override;
    HRESULT STDMETHODCALLTYPE put_Protocol(LONG protocol) override;
    HRESULT STDMETHODCALLTYPE put_LocalPorts(BSTR ports) override;
    HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR addresses) override;
    HRESULT STDMETHODCALLTYPE put_Profiles(LONG profiles) override;
    HRESULT STDMETHODCALLTYPE put_InterfaceTypes(BSTR types) override;

    HRESULT STDMETHODCALLTYPE get_Description(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ApplicationName(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ApplicationName(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ServiceName(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ServiceName(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Protocol(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LocalPorts(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RemotePorts(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_RemotePorts(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_LocalAddresses(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_LocalAddresses(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IcmpTypesAndCodes(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IcmpTypesAndCodes(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Direction(NET_FW_RULE_DIRECTION*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Interfaces(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Interfaces(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_InterfaceTypes(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Grouping(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Profiles(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_EdgeTraversal(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_EdgeTraversal(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Action(NET_FW_ACTION*) override { return E_NOTIMPL; }

protected:
    bool Implements(REFIID iid) const override;

private:
    RuleRecord record_;
};

// IEnumVARIANT over a snapshot of the store taken when it was made, so that
// removing during the walk is safe. Each element is a VT_DISPATCH rule object
// carrying a copy of the stored rule.
class RuleEnumerator final : public ComObject<IEnumVARIANT> {
public:
    explicit RuleEnumerator(std::vector<RuleRecord> rules) : rules_(std::move(rules)) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* elements, ULONG* fetched) override;

    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

protected:
    bool Implements(REFIID iid) const override;

private:
    std::vector<RuleRecord> rules_;
    std::size_t next_ = 0;
};
