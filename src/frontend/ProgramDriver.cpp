#include "frontend/ProgramDriver.h"

#include <cstdint>
#include <iostream>

#include "addresses/IpFile.h"
#include "firewall/AddToolRules.h"
#include "firewall/ComOwners.h"
#include "firewall/DeleteToolRules.h"
#include "firewall/RuleNames.h"
#include "frontend/ConsoleInput.h"
#include "frontend/FirewallException.h"
#include "platform/ConsoleColor.h"
#include "platform/Privilege.h"

namespace {

void WriteStatusLine(bool admin)
{
    SetConsoleTextColor(admin ? ColorBrightGreen : ColorBrightRed);
    if (admin)
        std::cout << "程序有管理员权限,可以正常运行!" << std::endl;
    else
        std::cout << "哦豁,检测到程序没有使用管理员权限运行.请使用管理员权限运行." << std::endl;
    SetConsoleTextColor(ColorLightGrey);
}

void WriteBanner(std::uint64_t lineCount)
{
    std::cout << "Vek 防火墙规则批量添加工具 —— Vek 出品" << std::endl
              << "作者: Vek" << std::endl
              << "发布时间: 2026-12-21 12:00" << std::endl
              << "网址: https://vek.example.com/firewall" << std::endl
              << "版本: 1.0.0" << std::endl
              << "Tips: 此工具调用了 Windows 的系统 api 来快速批量添加和删除防火墙规则, 所以需要管理员权限运行."
              << std::endl
              << "Tips: 此工具创建的所有规则均使用 Vek.Firewall.Rules 前缀作为开头,请注意识别." << std::endl
              << "Tips: 请保证此程序和ip.txt文件在同一个目录,且ip.txt文件中的格式无错误,每行一个ip或者ip段."
              << std::endl
              << "当前ip.txt文件中共有 " << lineCount
              << " 行IP或IP段.请仔细核对,如数量不对,请检查是否每行一个ip或者ip段." << std::endl
              << std::endl;
}

void WriteMenu()
{
    std::cout << std::endl
              << "请选择您要执行的操作：" << std::endl
              << "1. 添加规则" << std::endl
              << "2. 删除规则" << std::endl
              << "3. 退出程序" << std::endl;
}

}  // namespace

int RunProgram()
{
    // Run data, held until the clean-up. The apartment is declared first so
    // that it ends after the policy has been released.
    ComApartment apartment;
    ComPtr<INetFwPolicy2> policy;
    AddressList addresses;
    RuleSettings settings;
    std::int32_t ruleCounter = 0;
    std::int32_t menuChoice = 0;

    WriteStatusLine(IsRunningAsAdmin());

    try {
        ThrowIfFailed(apartment.Start(COINIT_APARTMENTTHREADED), "CoInitializeEx");
        ThrowIfFailed(CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER,
                                       IidOf<INetFwPolicy2>(), policy.put_void()),
                      "CoCreateInstance");
        WriteBanner(CountIpFileLines(IpFileName));

        for (bool running = true; running;) {
            WriteMenu();
            const ReadStatus read = ReadInteger(menuChoice);
            if (read == ReadStatus::EndOfInput) break;  // nobody left to answer: leave as choice 3 does
            if (read == ReadStatus::Ok && menuChoice == 1) {
                AddToolRules(policy.get(), addresses, settings, ruleCounter);
            } else if (read == ReadStatus::Ok && menuChoice == 2) {
                DeleteToolRules(policy.get());
            } else if (read == ReadStatus::Ok && menuChoice == 3) {
                running = false;
            } else {
                std::cout << "无效的输入。" << std::endl;
            }
        }
        std::cout << "您已退出防火墙操作。" << std::endl;
    } catch (const FirewallException& failure) {
        std::cout << "防火墙操作失败，错误代码：" << failure.Code() << std::endl;
    }

    policy.reset();
    apartment.reset();
    return 0;
}
