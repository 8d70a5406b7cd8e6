/*
 * Builds the console text a run should print from small functions that return strings and keep no
 * state. Every piece ends its lines through Line, so a test can join pieces with + in the order
 * the program prints them: Start first, then menus, questions and results. Menu and the questions
 * begin with a blank line of their own, so nothing has to be put between them.
 */
#pragma once
// Expected console text, written out here independently of the program. The
// narrow literals compile to code page 936 bytes, the bytes the program writes.
#include <cstdint>
#include <string>

namespace transcript {

inline std::string Line(const std::string& text) { return text + "\n"; }

inline std::string StatusLine(bool admin)
{
    return Line(admin ? "程序有管理员权限,可以正常运行!" : "哦豁,检测到程序没有使用管理员权限运行.请使用管理员权限运行.");
}

// The banner from its title to the blank line after the count.
inline std::string Banner(std::uint64_t count)
{
    // The pieces join without separators because each Line brings its own end. The count appears
    // in plain decimal, and the closing empty Line gives the blank line.
    return Line("Vek 防火墙规则批量添加工具 —— Vek 出品") + Line("作者: Vek") + Line("发布时间: 2026-12-21 12:00") +
           Line("网址: https://vek.example.com/firewall") + Line("版本: 1.0.0") +
           Line("Tips: 此工具调用了 Windows 的系统 api 来快速批量添加和删除防火墙规则, 所以需要管理员权限运行.") +
           Line("Tips: 此工具创建的所有规则均使用 Vek.Firewall.Rules 前缀作为开头,请注意识别.") +
           Line("Tips: 请保证此程序和ip.txt文件在同一个目录,且ip.txt文件中的格式无错误,每行一个ip或者ip段.") +
           Line("当前ip.txt文件中共有 " + std::to_string(count) +
                " 行IP或IP段.请仔细核对,如数量不对,请检查是否每行一个ip或者ip段.") +
           Line("");
}

inline std::string Start(std::uint64_t count, bool admin = true) { return StatusLine(admin) + Banner(count); }

inline std::string Menu()
{
    return Line("") + Line("请选择您要执行的操作：") + Line("1. 添加规则") + Line("2. 删除规则") + Line("3. 退出程序");
}

inline std::string Invalid() { return Line("无效的输入。"); }
inline std::string Leave() { return Line("您已退出防火墙操作。"); }
// The same code is expected twice, in signed decimal: for -5 the first line ends in "失败: -5" and
// the second in "错误代码：-5".
inline std::string Failure(const std::string& operation, std::int32_t code)
{
    return Line(operation + "失败: " + std::to_string(code)) + Line("防火墙操作失败，错误代码：" + std::to_string(code));
}

// The add command's questions.
inline std::string AskDirection() { return Line("") + Line("请选择防火墙规则的方向：") + Line("1. 入站") + Line("2. 出站") + Line("3. 同时添加"); }
inline std::string AskProtocol() { return Line("") + Line("请选择防火墙规则的协议：") + Line("1. TCP") + Line("2. UDP"); }
inline std::string AskAction() { return Line("") + Line("请选择防火墙规则的动作：") + Line("1. 允许连接") + Line("2. 阻止连接"); }
inline std::string AskPorts() { return Line("") + Line("请选择防火墙规则的端口：") + Line("1. 全部端口") + Line("2. 自定义端口"); }
// Not part of AskAll, so a test that chooses custom ports has to join the questions itself.
inline std::string AskCustomPort() { return Line("") + Line("请输入自定义端口（例如：80 或者 80-443）："); }
inline std::string AskPerRule() { return Line("") + Line("请输入每个规则包含的IP或IP段的数量："); }
// Every question of an add command with all ports.
inline std::string AskAll() { return AskDirection() + AskProtocol() + AskAction() + AskPorts() + AskPerRule(); }

// One line for each rule added; 0 gives an empty string.
inline std::string Added(int times = 1)
{
    std::string text;
    for (int i = 0; i < times; ++i) text += Line("防火墙规则添加成功。");
    return text;
}
inline std::string NoAddresses() { return Line("文件中没有找到IP: ip.txt"); }
inline std::string CannotOpen() { return Line("无法打开文件: ip.txt"); }
inline std::string OutOfMemoryReading() { return Line("内存不足，无法读取文件: ip.txt"); }
inline std::string NulInLine(std::uint64_t line)
{
    return Line("ip.txt 第 " + std::to_string(line) + " 行含有空字符，请检查文件的编码。");
}

// The name is joined byte for byte, so it must already be in the bytes the program writes to the
// console, not in the store's UTF-8.
inline std::string Deleted(const std::string& name) { return Line("已删除规则: " + name); }
inline std::string NotDeleted(const std::string& name) { return Line("删除规则失败: " + name); }
inline std::string DeleteDone() { return Line("防火墙规则删除成功。"); }

}  // namespace transcript
