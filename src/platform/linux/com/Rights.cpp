#include "platform/ComServer.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

bool MayChangeRules()
{
    // VEK_FIREWALL_ADMIN lets tests and users try both answers without root.
    if (const char* forced = std::getenv("VEK_FIREWALL_ADMIN")) {
        if (std::strcmp(forced, "1") == 0) return true;
        if (std::strcmp(forced, "0") == 0) return false;
    }
    return geteuid() == 0;
}
