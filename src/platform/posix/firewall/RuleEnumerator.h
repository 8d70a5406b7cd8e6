#pragma once
// IEnumVARIANT over a snapshot of the store.

#include <cstddef>
#include <vector>

#include "platform/posix/firewall/RuleStore.h"
#include "platform/posix/com/ComObject.h"

// Each element a VT_DISPATCH rule object carrying the stored rule's name.
class RuleEnumerator final : public ComObject<IEnumVARIANT> {
public:
    explicit RuleEnumerator(std::vector<std::wstring> names) : names_(std::move(names)) {}

    HRESULT Next(ULONG count, VARIANT* elements, ULONG* fetched) override;

protected:
    bool Implements(REFIID iid) const override;

private:
    std::vector<std::wstring> names_;
    std::size_t next_ = 0;
};
