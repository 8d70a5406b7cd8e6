#pragma once
// INetFwPolicy2 of the simulated firewall.

#include <memory>

#include "platform/posix/firewall/RuleStore.h"
#include "platform/posix/com/ComObject.h"

// Holds the store open for as long as it or a collection made from it lives.
class NetFwPolicy2 final : public ComObject<INetFwPolicy2> {
public:
    explicit NetFwPolicy2(std::shared_ptr<RuleStore> store) : store_(std::move(store)) {}

    HRESULT get_Rules(INetFwRules** rules) override;

protected:
    bool Implements(REFIID iid) const override;

private:
    std::shared_ptr<RuleStore> store_;
};
