#pragma once
// Fault injection by call count. VEK_FIREWALL_FAULTS holds a comma-separated
// list of OPERATION[#N]=HRESULT: the Nth call (from 1) of that operation made
// by the program returns HRESULT instead of doing its work; without #N every
// call does. HRESULT is hex (0x8007000E) or signed decimal, and a failure
// (negative): a success code makes the list malformed.
//
// Entries of the operation ReadFile are the program's own (its file reads,
// platform/ReadFaults.h) and are passed over here.
//
// Only calls the program makes are counted; the stand-in's own internal calls
// (the string get_Name returns, the query inside CoCreateInstance) are not.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Com.h"

enum class FaultOperation {
    CoInitializeEx,
    CreatePolicy,  // CoCreateInstance:NetFwPolicy2
    CreateRule,    // CoCreateInstance:NetFwRule
    GetRules,
    GetLocalPolicyModifyState,
    Add,
    Remove,
    NewEnum,
    QueryEnumVariant,  // QueryInterface:IEnumVARIANT
    QueryRule,         // QueryInterface:INetFwRule
    Next,
    GetName,
    GetDescription,
    GetProtocol,
    GetLocalPorts,
    GetRemoteAddresses,
    GetDirection,
    GetEnabled,
    GetGrouping,
    GetAction,
    GetProfiles,
    GetInterfaceTypes,
    GetRemotePorts,
    GetLocalAddresses,
    GetApplicationName,
    GetServiceName,
    GetEdgeTraversal,
    PutName,
    PutDescription,
    PutGrouping,
    PutAction,
    PutDirection,
    PutEnabled,
    PutProtocol,
    PutLocalPorts,
    PutRemoteAddresses,
    PutProfiles,
    PutInterfaceTypes,
    PutRemotePorts,
    PutLocalAddresses,
    PutApplicationName,
    PutServiceName,
    PutEdgeTraversal,
    SysAllocString,  // also SysAllocStringLen
};

// The operation's name as written in VEK_FIREWALL_FAULTS.
std::string_view FaultOperationName(FaultOperation operation);

struct FaultRule {
    FaultOperation operation;
    std::uint64_t call;  // 1 for the first call; 0 for every call
    HRESULT result;

    bool operator==(const FaultRule&) const = default;
};

struct FaultList {
    std::vector<FaultRule> rules;
    std::string badEntry;  // the first malformed entry; rules is empty then
    std::string problem;   // why it is malformed; empty when the list is well formed

    bool ok() const { return problem.empty(); }
};

// Parses a fault list. An empty text is a well-formed empty list.
FaultList ParseFaultList(std::string_view text);

// Replaces the faults in effect and restarts every call count.
void SetActiveFaults(std::vector<FaultRule> rules);

// Counts one call of operation by the program; gives the HRESULT that call
// must return when a fault applies to it.
std::optional<HRESULT> InjectedFault(FaultOperation operation);

// Reads VEK_FIREWALL_FAULTS into the faults in effect. With
// VEK_FIREWALL_CALL_COUNT_FILE set (for the benchmarks), every call the
// program makes of an operation is counted, and when the process ends the
// file is written: "calls <total>", then "<operation> <n>" for each one made. A malformed list is
// reported on standard error in one line and ends the process with status 2.
void LoadFaultsFromEnvironment();
