#pragma once
// The simulated firewall's collection, enumerator and policy objects, over
// one open rule store.

#include <memory>
#include <vector>

#include "ComObject.h"
#include "RuleStore.h"

// INetFwRules: the live collection. Add and Remove change the store at once
// and need the privilege answer to be yes (E_ACCESSDENIED otherwise).
class NetFwRules final : public ComObject<INetFwRules> {
public:
    explicit NetFwRules(std::shared_ptr<RuleStore> store) : store_(std::move(store)) {}

    HRESULT Add(INetFwRule* rule) override;
    HRESULT Remove(BSTR name) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;

protected:
    bool Implements(REFIID iid) const override;

private:
    std::shared_ptr<RuleStore> store_;
};

// IEnumVARIANT over a snapshot of the store: each element a VT_DISPATCH rule
// object carrying the stored rule's name.
class RuleEnumerator final : public ComObject<IEnumVARIANT> {
public:
    explicit RuleEnumerator(std::vector<StoredRuleName> rules) : rules_(std::move(rules)) {}

    HRESULT Next(ULONG count, VARIANT* elements, ULONG* fetched) override;

protected:
    bool Implements(REFIID iid) const override;

private:
    std::vector<StoredRuleName> rules_;
    std::size_t next_ = 0;
};

// INetFwPolicy2, holding the store open for as long as it or a collection
// made from it lives.
class NetFwPolicy2 final : public ComObject<INetFwPolicy2> {
public:
    explicit NetFwPolicy2(std::shared_ptr<RuleStore> store) : store_(std::move(store)) {}

    HRESULT get_Rules(INetFwRules** rules) override;

protected:
    bool Implements(REFIID iid) const override;

private:
    std::shared_ptr<RuleStore> store_;
};
