#pragma once
// A firewall rule object: the properties of one rule, checked as the firewall
// checks them. It is not in the store until INetFwRules::Add.

#include "platform/posix/com/ComObject.h"
#include "standin/RuleRecord.h"

class NetFwRule final : public ComObject<INetFwRule> {
public:
    explicit NetFwRule(RuleRecord record = {}) : record_(std::move(record)) {}

    const RuleRecord& Record() const { return record_; }

    HRESULT get_Name(BSTR* name) override;
    HRESULT put_Name(BSTR name) override;
    HRESULT put_Description(BSTR description) override;
    HRESULT put_Grouping(BSTR grouping) override;
    HRESULT put_Action(NET_FW_ACTION action) override;
    HRESULT put_Direction(NET_FW_RULE_DIRECTION direction) override;
    HRESULT put_Enabled(VARIANT_BOOL enabled) override;
    HRESULT put_Protocol(LONG protocol) override;
    HRESULT put_LocalPorts(BSTR ports) override;
    HRESULT put_RemoteAddresses(BSTR addresses) override;
    HRESULT put_Profiles(LONG profiles) override;
    HRESULT put_InterfaceTypes(BSTR types) override;

protected:
    bool Implements(REFIID iid) const override;

private:
    RuleRecord record_;
};
