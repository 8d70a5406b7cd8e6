#include "firewall/LocalPolicy.h"

bool LocalRulesTakeEffect(INetFwPolicy2* policy, Reporter& report)
{
    NET_FW_MODIFY_STATE state = NET_FW_MODIFY_STATE_OK;
    // The answer only warns: the command does its work without it. So a
    // failed read (Wine's own firewall objects do not implement it) is said
    // as a failed call is, and the command goes on.
    if (const HRESULT read = policy->get_LocalPolicyModifyState(&state); FAILED(read)) {
        report.CallFailed("get_LocalPolicyModifyState", read);
        return false;
    }
    switch (state) {
    case NET_FW_MODIFY_STATE_OK: return true;
    case NET_FW_MODIFY_STATE_GP_OVERRIDE:
        report.LocalRulesOverridden();
        return false;
    case NET_FW_MODIFY_STATE_INBOUND_BLOCKED:
        // Blocking every inbound connection (by a policy or in the local
        // settings) leaves outbound rules and block rules in force.
        report.InboundBlocked();
        return false;
    default:
        report.ModifyState(static_cast<long>(state));
        return false;
    }
}
