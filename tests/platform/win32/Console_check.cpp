// The Windows console set-up on redirected output: the narrow lines as code
// page 936 bytes unchanged, the wide lines encoded to code page 936, in the
// order written; a wide line left unfinished (its making failed part way)
// is dropped before the narrow line that follows, and the wide stream goes
// on. run-ansi-text-test.sh compares the bytes.
#include <iostream>
#include <new>
#include <string>

#include "platform/Console.h"

int main()
{
    PrepareConsole();
    std::cout << "narrow before" << std::endl;
    std::wcout << L"已删除规则: " << L"Vek.Firewall.Rules手工" << std::endl;
    std::cout << "narrow between" << std::endl;
    std::wcout << L"删除规则失败: " << L"Vek.Firewall.Rules\u0E01" << std::endl;
    std::cout << "narrow after" << std::endl;
    try {
        std::wcout << L"已添加规则: " << [] () -> std::wstring { throw std::bad_alloc(); }();
    } catch (const std::bad_alloc&) {
        std::cout << "out of memory" << std::endl;
    }
    std::wcout << L"已添加规则: Vek.Firewall.Rules2" << std::endl;
    return 0;
}
