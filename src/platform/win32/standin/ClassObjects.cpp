#include "platform/win32/standin/ClassObjects.h"
#include "platform/win32/standin/RegistryStore.h"
#include "standin/ClassFactory.h"
#include "standin/FirewallObjects.h"
#include "standin/LazyStore.h"

namespace {

HRESULT CreatePolicy(REFIID iid, void** object)
{
    std::shared_ptr<RuleStore> store;
    if (const HRESULT opened = OpenStoreAtFirstAdd(RegistryStore::Open, store); FAILED(opened)) return opened;
    return NetFwPolicy2_create(std::move(store), iid, object);
}

ClassFactory policyFactory(FaultOperation::CreatePolicy, CreatePolicy);
ClassFactory ruleFactory(FaultOperation::CreateRule, NetFwRule_create);

}  // namespace

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid == CLSID_NetFwPolicy2) return policyFactory.QueryInterface(iid, object);
    if (clsid == CLSID_NetFwRule) return ruleFactory.QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}
