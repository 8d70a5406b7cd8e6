#pragma once
// INetFwRules: the live collection over one open rule store.

#include <memory>

#include "platform/posix/firewall/RuleStore.h"
#include "platform/posix/com/ComObject.h"

// Add and Remove change the store at once and need the privilege answer to be
// yes (E_ACCESSDENIED otherwise).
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
