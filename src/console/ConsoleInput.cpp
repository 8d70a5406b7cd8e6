#include "console/ConsoleInput.h"

#include <iostream>
#include <istream>
#include <limits>

#include "platform/Interruption.h"

namespace {

bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips leading white space; false when the input ends first. This is where
// a read waits for the user.
bool AnswerAhead(std::istream& in)
{
    const WaitingForUser waiting;
    in >> std::ws;
    return in.peek() != std::istream::traits_type::eof();
}

}  // namespace

ReadStatus ReadInteger(std::int32_t& value)
{
    std::istream& in = std::cin;
    if (!AnswerAhead(in)) return ReadStatus::EndOfInput;
    int number = 0;
    in >> number;
    value = number;
    if (in) return ReadStatus::Ok;
    // A failed extraction leaves the stream failed for every later read; clear
    // it and drop the rest of the word so that the next answer can be read.
    in.clear();
    while (!IsBlank(in.peek()) && in.peek() != std::istream::traits_type::eof()) in.get();
    in.clear();
    return ReadStatus::Rejected;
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
