#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string_view>

// A failed platform call that the run cannot go on without. Carries the
// call's HRESULT; has no message of its own. Only the program driver catches it.
class FirewallException : public std::exception {
public:
    explicit FirewallException(std::int32_t code) noexcept : code_(code) {}
    std::int32_t Code() const noexcept { return code_; }

private:
    std::int32_t code_;
};

// The line of the pieces of start, then the HRESULT as the tool shows it
// (signed decimal, then the same 32 bits as Windows documentation writes
// them, "-2147024891 (0x80070005)"), and a line end, made whole in line
// without memory from the heap: when memory runs out, a failure line is never
// cut short nor run into the next. Returns its length. Reporter writes it.
inline constexpr std::size_t CodeLineRoom = 256;
std::size_t MakeCodeLine(std::initializer_list<std::string_view> start, std::int32_t code,
                         char (&line)[CodeLineRoom]) noexcept;

// Reports "<operation>失败: <code> (<hex>)" to the current reporter
// (firewall/Reporter.h), then throws FirewallException carrying the code.
[[noreturn]] void ReportAndThrow(const char* operation, std::int32_t code);

// ReportAndThrow when the result is a failure (negative); success, S_FALSE
// included, returns.
inline void ThrowIfFailed(std::int32_t result, const char* operation)
{
    if (result < 0) ReportAndThrow(operation, result);
}
