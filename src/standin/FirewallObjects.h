#pragma once
// Every COM object of the simulated firewall, and how each is made. Each
// class's methods are defined in the file named for it; what its interface
// holds beyond them answers E_NOTIMPL (platform/ComServer.h). The platform
// makes the first objects (CoCreateInstance on Linux, the DLL's class
// factory under Wine) through the *_create functions, with a store of its
// own; every other object is made by these.

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ComServer.h"

#include "standin/ComObject.h"
#include "standin/RuleRecord.h"
#include "standin/RuleStore.h"

// A policy over store, handed out through iid.
HRESULT NetFwPolicy2_create(std::shared_ptr<RuleStore> store, REFIID iid, void** object);

// A new rule, with a new rule's properties, handed out through iid.
HRESULT NetFwRule_create(REFIID iid, void** object);

// INetFwPolicy2: holds the store open for as long as it or a collection made
// from it lives.
class NetFwPolicy2 final : public ComObject<INetFwPolicy2> {
public:
    explicit NetFwPolicy2(std::shared_ptr<RuleStore> store) : store_(std::move(store)) {}

    HRESULT STDMETHODCALLTYPE get_Rules(INetFwRules** rules) override;

protected:
    bool Implements(REFIID iid) const override;

private:
    std::shared_ptr<RuleStore> store_;
};

// INetFwRules: the live collection over the store. Add and Remove change the
// store at once and need MayChangeRules() (E_ACCESSDENIED otherwise).
class NetFwRules final : public ComObject<INetFwRules> {
public:
    explicit NetFwRules(std::shared_ptr<RuleStore> store) : store_(std::move(store)) {}

    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
    HRESULT STDMETHODCALLTYPE Add(INetFwRule* rule) override;
    HRESULT STDMETHODCALLTYPE Remove(BSTR name) override;
    HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** enumerator) override;

protected:
    bool Implements(REFIID iid) const override;

private:
    std::shared_ptr<RuleStore> store_;
};

// A firewall rule object: the properties of one rule, checked as the firewall
// checks them (RuleProperties.h). A new rule is in no store until
// INetFwRules::Add, which takes a copy of its properties.
class NetFwRule final : public ComObject<INetFwRule> {
public:
    explicit NetFwRule(RuleRecord record = {}) : record_(std::move(record)) {}

    // The simulated firewall's rule object behind rule, with a reference;
    // null for a rule object of anyone else.
    static ComReference<NetFwRule> Own(INetFwRule* rule);
    const RuleRecord& Record() const { return record_; }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
    HRESULT STDMETHODCALLTYPE put_Description(BSTR description) override;
    HRESULT STDMETHODCALLTYPE put_Protocol(LONG protocol) override;
    HRESULT STDMETHODCALLTYPE put_LocalPorts(BSTR ports) override;
    HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR addresses) override;
    HRESULT STDMETHODCALLTYPE put_Direction(NET_FW_RULE_DIRECTION direction) override;
    HRESULT STDMETHODCALLTYPE put_InterfaceTypes(BSTR types) override;
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override;
    HRESULT STDMETHODCALLTYPE put_Grouping(BSTR grouping) override;
    HRESULT STDMETHODCALLTYPE put_Profiles(LONG profiles) override;
    HRESULT STDMETHODCALLTYPE put_Action(NET_FW_ACTION action) override;

protected:
    bool Implements(REFIID iid) const override;

private:
    RuleRecord record_;
};

// IEnumVARIANT over a snapshot of the store taken when it was made, so that
// removing during the walk is safe. Each element is a VT_DISPATCH rule object
// carrying the stored rule's name.
class RuleEnumerator final : public ComObject<IEnumVARIANT> {
public:
    explicit RuleEnumerator(std::vector<StoredRule> rules) : rules_(std::move(rules)) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* elements, ULONG* fetched) override;

protected:
    bool Implements(REFIID iid) const override;

private:
    std::vector<StoredRule> rules_;
    std::size_t next_ = 0;
};
