#include "console/ConsoleInput.h"

#include <iostream>
#include <istream>
#include <limits>

#include "platform/Interruption.h"

namespace {

constexpr int End = std::istream::traits_type::eof();

bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Skips leading white space; false when the input ends first. This is where
// a read waits for the user.
bool AnswerAhead(std::istream& in)
{
    const WaitingForUser waiting;
    in >> std::ws;
    return in.peek() != End;
}

}  // namespace

ReadStatus ReadInteger(std::int32_t& value)
{
    std::istream& in = std::cin;
    if (!AnswerAhead(in)) return ReadStatus::EndOfInput;
    // The word is taken a character at a time, never held: a word of any
    // length costs no memory, and "2x" is not read as 2 with "x" left over.
    // Each character is looked at once: a second look after the end of the
    // input would leave the stream failed.
    int next = in.peek();
    const bool negative = next == '-';
    if (negative || next == '+') {
        in.get();
        next = in.peek();
    }
    // Beyond 2^31 the number cannot fit either way; it stops growing there.
    constexpr std::int64_t Beyond = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    bool digits = false;
    for (; IsDigit(next); next = in.peek()) {
        digits = true;
        if ((magnitude = magnitude * 10 + (in.get() - '0')) > Beyond) magnitude = Beyond + 1;
    }
    const bool whole = digits && (next == End || IsBlank(next));
    // A rejected word is dropped to its end, so the next read starts afresh.
    for (; next != End && !IsBlank(next); next = in.peek()) in.get();
    const std::int64_t number = negative ? -magnitude : magnitude;
    if (!whole || number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
        return ReadStatus::Rejected;
    value = static_cast<std::int32_t>(number);
    return ReadStatus::Ok;
}

ReadStatus ReadWord(std::string& word)
{
    std::istream& in = std::cin;
    if (!AnswerAhead(in)) return ReadStatus::EndOfInput;
    in >> word;
    return ReadStatus::Ok;
}

void DiscardRestOfLine()
{
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}
