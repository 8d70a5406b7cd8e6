#include "firewall/FirewallException.h"

#include <cstdio>

#include "firewall/Reporter.h"

std::string CodeText(std::int32_t code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
    return std::to_string(code) + " (" + hex + ")";
}

void ReportAndThrow(const char* operation, std::int32_t code)
{
    Reporter::Current().CallFailed(operation, code);
    throw FirewallException(code);
}
