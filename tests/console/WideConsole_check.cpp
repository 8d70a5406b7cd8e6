// The delete command's wide lines on Windows: std::wcout made ready by
// PrepareWideConsole writes code page 936 bytes through std::cout, in order
// with the narrow lines. run-ansi-text-test.sh compares the bytes.
#include <iostream>

#include "console/WideConsole.h"

int main()
{
    std::cout << "narrow before" << std::endl;
    PrepareWideConsole();
    std::wcout << L"已删除规则: " << L"Vek.Firewall.Rules手工" << std::endl;
    std::cout << "narrow between" << std::endl;
    std::wcout << L"删除规则失败: " << L"Vek.Firewall.Rules\u0E01" << std::endl;
    std::cout << "narrow after" << std::endl;
    return 0;
}
