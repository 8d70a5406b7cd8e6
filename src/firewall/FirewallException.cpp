#include "firewall/FirewallException.h"

#include <iostream>

void ReportAndThrow(const char* operation, std::int32_t code)
{
    std::cout << operation << "失败: " << code << std::endl;
    throw FirewallException(code);
}
