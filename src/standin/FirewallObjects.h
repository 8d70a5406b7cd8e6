#pragma once
// Every COM object of the simulated firewall, and how each is made. Each
// class's methods are defined in the file named for it; what its interface
// holds beyond them answers E_NOTIMPL (platform/ComServer.h). The platform
// makes the first objects (CoCreateInstance on Linux, the DLL's class
// factory under Wine) through the *_create functions, with a store of its
// own; every other object is made by these.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ComServer.h"

#include "standin/ComObject.h"
#include "standin/Faults.h"
#include "standin/RuleProperties.h"
#include "standin/RuleRecord.h"
#include "standin/RuleStore.h"
#include "standin/WalkReads.h"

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
    // NET_FW_MODIFY_STATE_OK unless a test sets another (PolicySettings.h).
    HRESULT STDMETHODCALLTYPE get_LocalPolicyModifyState(NET_FW_MODIFY_STATE* state) override;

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

// A firewall rule object. A new rule holds the properties of one rule,
// checked as the firewall checks them (RuleProperties.h), and is in no store
// until INetFwRules::Add, which takes a copy of them. A rule met in the walk
// is the stored rule itself, as on Windows: its getters give the stored
// values (read when first asked for, together with the rules after it in
// the walk, WalkReads.h, and read so again once the walk has moved past it;
// the name is the one the walk met), and each setter changes the stored
// rule as it is now at once, or, refused, changes nothing. Such an object
// holds no properties (its name is the walk's, until a setter changes the
// rule), so that a caller may keep every rule of a walk. A setter of a stored rule needs MayChangeRules() (E_ACCESSDENIED
// otherwise, after an injected fault and before the value's check); a new
// rule's setters need no rights.
class NetFwRule final : public ComObject<INetFwRule>, private RuleEdit {
public:
    // A new rule with properties (a new rule's, RuleRecord).
    explicit NetFwRule(std::unique_ptr<RuleRecord> properties) : own_(std::move(properties)) {}
    // The rule at index of the walk that walk reads.
    NetFwRule(WalkRef walk, std::size_t index) : walk_(std::move(walk)), index_(index) {}

    static ComPtr<NetFwRule> Own(INetFwRule* rule);
    // The rule's properties: a new rule's own, or, for a rule met in the
    // walk, the stored ones, read into scratch.
    HRESULT Properties(const RuleRecord*& rule, RuleRecord& scratch);

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override;
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override;
    HRESULT STDMETHODCALLTYPE get_Description(BSTR* description) override;
    HRESULT STDMETHODCALLTYPE put_Description(BSTR description) override;
    HRESULT STDMETHODCALLTYPE get_Protocol(LONG* protocol) override;
    HRESULT STDMETHODCALLTYPE put_Protocol(LONG protocol) override;
    HRESULT STDMETHODCALLTYPE get_LocalPorts(BSTR* ports) override;
    HRESULT STDMETHODCALLTYPE put_LocalPorts(BSTR ports) override;
    // In the simulated firewall's own form (NormalRemoteAddresses), not as
    // the text was given.
    HRESULT STDMETHODCALLTYPE get_RemoteAddresses(BSTR* addresses) override;
    HRESULT STDMETHODCALLTYPE put_RemoteAddresses(BSTR addresses) override;
    HRESULT STDMETHODCALLTYPE get_Direction(NET_FW_RULE_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE put_Direction(NET_FW_RULE_DIRECTION direction) override;
    HRESULT STDMETHODCALLTYPE get_InterfaceTypes(BSTR* types) override;
    HRESULT STDMETHODCALLTYPE put_InterfaceTypes(BSTR types) override;
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override;
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override;
    HRESULT STDMETHODCALLTYPE get_Grouping(BSTR* grouping) override;
    HRESULT STDMETHODCALLTYPE put_Grouping(BSTR grouping) override;
    HRESULT STDMETHODCALLTYPE get_Profiles(LONG* profiles) override;
    HRESULT STDMETHODCALLTYPE put_Profiles(LONG profiles) override;
    HRESULT STDMETHODCALLTYPE get_RemotePorts(BSTR* ports) override;
    HRESULT STDMETHODCALLTYPE put_RemotePorts(BSTR ports) override;
    // In the form of get_RemoteAddresses.
    HRESULT STDMETHODCALLTYPE get_LocalAddresses(BSTR* addresses) override;
    HRESULT STDMETHODCALLTYPE put_LocalAddresses(BSTR addresses) override;
    // A null BSTR when the rule names none, as on Windows.
    HRESULT STDMETHODCALLTYPE get_ApplicationName(BSTR* application) override;
    HRESULT STDMETHODCALLTYPE put_ApplicationName(BSTR application) override;
    HRESULT STDMETHODCALLTYPE get_ServiceName(BSTR* service) override;
    HRESULT STDMETHODCALLTYPE put_ServiceName(BSTR service) override;
    HRESULT STDMETHODCALLTYPE get_EdgeTraversal(VARIANT_BOOL* traversal) override;
    HRESULT STDMETHODCALLTYPE put_EdgeTraversal(VARIANT_BOOL traversal) override;
    HRESULT STDMETHODCALLTYPE get_Action(NET_FW_ACTION* action) override;
    HRESULT STDMETHODCALLTYPE put_Action(NET_FW_ACTION action) override;

protected:
    bool Implements(REFIID iid) const override;

private:
    HRESULT Begin(RuleRecord*& rule) override;
    HRESULT Commit() override;
    // give(the stored properties), read as the class says.
    HRESULT Stored(const std::function<HRESULT(const RuleRecord&)>& give);
    // A getter: the fault, then the properties, then give(properties, *out).
    template <class Value, class Give>
    HRESULT Get(FaultOperation operation, Value* out, Give give);

    // What the setters of a stored rule's object keep: made by the first.
    struct Edit {
        std::unique_ptr<RuleRecord> changed;  // the rule while a setter changes it
        // Its name once a setter has changed the rule; till then the name
        // the walk met it by, in the walk's snapshot.
        std::wstring name;
        bool renamed = false;
    };

    WalkRef walk_;                     // none for a new rule
    std::size_t index_ = 0;            // in walk_
    std::unique_ptr<RuleRecord> own_;  // a new rule's properties
    // The normal form of own_'s remote addresses, once set (a new rule's
    // first "*" has none kept).
    std::optional<std::wstring> ownFormed_;
    std::unique_ptr<Edit> edit_;
};

// IEnumVARIANT over a snapshot of the store taken when it was made, so that
// removing during the walk is safe. Each element is a VT_DISPATCH rule object
// for the stored rule.
class RuleEnumerator final : public ComObject<IEnumVARIANT> {
public:
    explicit RuleEnumerator(WalkRef walk) : walk_(std::move(walk)) {}

    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* elements, ULONG* fetched) override;

protected:
    bool Implements(REFIID iid) const override;

private:
    WalkRef walk_;
    std::size_t next_ = 0;
};
