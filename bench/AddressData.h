#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Generated address entries for the benchmarks: a fixed mix of IPv4 and IPv6
// addresses, CIDR blocks and ranges, every one valid for put_RemoteAddresses.
// The same index always gives the same text.

std::string AddressLine(std::size_t index);

std::vector<std::string> AddressLines(std::size_t count);

// Writes count entries to path, each ended by CR LF; returns the file's size.
std::uintmax_t WriteAddressFile(const std::string& path, std::size_t count);

// The same entries as WriteAddressFile, saved as UTF-16 little-endian with
// its byte order mark ("Unicode" in Notepad); returns the file's size.
std::uintmax_t WriteUtf16AddressFile(const std::string& path, std::size_t count);

// The kinds of one long line, each of about `bytes` bytes on the disk and
// each refused by the firewall as one entry:
//   Digits     digits, as saved in any code page;
//   Utf16      the same digits saved as UTF-16 with its byte order mark;
//   Chinese    Chinese characters in code page 936, two bytes each;
//   Addresses  valid addresses joined by ",", far more than a rule takes.
enum class LongLine { Digits, Utf16, Chinese, Addresses };
inline constexpr LongLine LongLines[] = {LongLine::Digits, LongLine::Utf16, LongLine::Chinese, LongLine::Addresses};
const char* LongLineName(LongLine kind);  // "digits", "utf16", "chinese", "addresses"

// One line of that kind, ended by CR LF; returns the file's size.
std::uintmax_t WriteLongLineFile(const std::string& path, std::size_t bytes, LongLine kind);

// Writes the remote-address texts of the rules the add command makes from
// the first `entries` entries at perRule a rule: one line per rule, its
// entries joined by ",", ended by LF. Returns the number of rules.
std::size_t WriteRuleTexts(const std::string& path, std::size_t entries, std::size_t perRule);
