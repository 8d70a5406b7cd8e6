#pragma once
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

// Writes the pieces of start, then the HRESULT as the tool shows it (signed
// decimal, then the same 32 bits as Windows documentation writes them,
// "-2147024891 (0x80070005)"), as one flushed line on std::cout. The line is made whole in a buffer of its own
// before any of it is written, without memory from the heap: when memory
// runs out, a failure line is never cut short nor run into the next.
void WriteCodeLine(std::initializer_list<std::string_view> start, std::int32_t code);

// Writes "<operation>失败: <code> (<hex>)" as WriteCodeLine does, then throws
// FirewallException carrying the code.
[[noreturn]] void ReportAndThrow(const char* operation, std::int32_t code);

// ReportAndThrow when the result is a failure (negative); success, S_FALSE
// included, returns.
inline void ThrowIfFailed(std::int32_t result, const char* operation)
{
    if (result < 0) ReportAndThrow(operation, result);
}
