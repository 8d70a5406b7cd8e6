#pragma once
// Lines of the program's console output that the C++ tests look for inside
// runs too large or too changeable for a case folder. Whole transcripts are
// case folders under tests/transcripts. The narrow literals compile to the
// same bytes as the program's own (code page 936 with GCC).
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

inline constexpr std::string_view AdminStatusLine = "程序有管理员权限,可以正常运行!\n";
inline constexpr std::string_view MenuLastLine = "3. 退出程序\n";
inline constexpr std::string_view InvalidLine = "无效的输入。\n";
inline constexpr std::string_view LeaveLine = "您已退出防火墙操作。\n";
inline constexpr std::string_view AddedLine = "防火墙规则添加成功。\n";
inline constexpr std::string_view DeleteDoneLine = "防火墙规则删除成功。\n";
// The add command's two lines for an ip.txt in the folder dir that cannot be
// opened, for the reason given.
inline std::string CannotOpenLines(const std::string& dir, std::string_view reason)
{
    return "无法打开文件: ip.txt\n位置: " + dir + "/ip.txt；原因: " + std::string(reason) + "\n";
}
inline constexpr std::string_view NoAddressLine = "文件中没有找到IP: ";
inline constexpr std::string_view FailureLineStart = "防火墙操作失败，错误代码：";
inline constexpr std::string_view OutOfMemoryLine = "内存不足，无法读取文件: ip.txt\n";

// The banner's line with the number of lines of ip.txt.
inline std::string CountLine(std::int64_t lines)
{
    return "当前ip.txt文件中共有 " + std::to_string(lines) +
           " 行IP或IP段.请仔细核对,如数量不对,请检查是否每行一个ip或者ip段.\n";
}

inline constexpr std::string_view DeletedLineStart = "已删除规则: ";
inline std::string DeletedLine(const std::string& name) { return std::string(DeletedLineStart) + name + "\n"; }

// The delete command's count of what it removed, written before its closing
// line.
inline std::string RemovedCountLine(std::int64_t removed)
{
    return "本次删除了 " + std::to_string(removed) + " 条规则。\n";
}

// The add command's count of what it added, rules numbered from first.
inline std::string AddedCountLine(std::int64_t first, std::int64_t count)
{
    std::string line = "本次添加了 " + std::to_string(count) + " 条规则";
    if (count > 0) line += ": Vek.Firewall.Rules" + std::to_string(first);
    if (count > 1) line += " 至 Vek.Firewall.Rules" + std::to_string(first + count - 1);
    return line + "。\n";
}

// A failure code as the program shows it, "-2147024891 (0x80070005)".
inline std::string CodeText(std::int32_t code)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<std::uint32_t>(code));
    return std::to_string(code) + " (" + hex + ")";
}

// The two lines of a failed call, the last of a run.
inline std::string FailureLines(const std::string& operation, std::int32_t code)
{
    return operation + "失败: " + CodeText(code) + "\n" + std::string(FailureLineStart) + CodeText(code) + "\n";
}

inline std::size_t CountOf(std::string_view text, std::string_view piece)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

inline bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}
