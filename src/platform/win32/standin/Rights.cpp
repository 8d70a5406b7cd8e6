#include <cstdlib>
#include <cstring>

#include "platform/ComServer.h"
#include "platform/Privilege.h"

bool MayChangeRules()
{
    // Wine counts every process as an administrator, so a process without
    // rights can only be had by asking: VEK_FIREWALL_ADMIN=0.
    if (const char* forced = std::getenv("VEK_FIREWALL_ADMIN")) {
        if (std::strcmp(forced, "1") == 0) return true;
        if (std::strcmp(forced, "0") == 0) return false;
    }
    return IsRunningAsAdmin();
}
