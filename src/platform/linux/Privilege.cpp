#include "platform/Privilege.h"

#include "platform/ComServer.h"

// The program's answer and the simulated firewall's are one on Linux: both
// honour VEK_FIREWALL_ADMIN (com/Rights.cpp).
bool IsRunningAsAdmin() { return MayChangeRules(); }
