// The Windows console set-up on redirected output: the narrow lines as code
// page 936 bytes unchanged, the wide lines encoded to code page 936, in the
// order written. run-ansi-text-test.sh compares the bytes.
#include <iostream>

#include "platform/Console.h"

int main()
{
    PrepareConsole();
    std::cout << "narrow before" << std::endl;
    std::wcout << L"已删除规则: " << L"Vek.Firewall.Rules手工" << std::endl;
    std::cout << "narrow between" << std::endl;
    std::wcout << L"删除规则失败: " << L"Vek.Firewall.Rules\u0E01" << std::endl;
    std::cout << "narrow after" << std::endl;
    return 0;
}
