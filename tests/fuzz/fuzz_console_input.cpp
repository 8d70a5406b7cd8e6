// The console answers on any standard input. The first byte chooses the order
// of integer and word reads (its bits, repeated); the rest is standard input.
// Reads go on until the input ends, and each read is held to what it promises:
// an accepted integer is a whole word that is exactly a decimal number that
// fits, a rejected one leaves the input at a blank, a word is one run of non-blanks, the end of the
// input stores nothing, and every read that is not the end consumes input, so
// the loop ends.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "console/ConsoleInput.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number of text, when text is exactly [+-]digits and fits in 32 bits.
bool ParseAnswer(std::string_view text, std::int32_t& value)
{
    // from_chars takes a '-' but no '+'; the digits after the sign are the same.
    std::string_view number = text;
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    const std::string_view digits = !number.empty() && number.front() == '-' ? number.substr(1) : number;
    if (digits.empty() || (text.front() == '+' && number.front() == '-')) return false;
    for (char c : digits)
        if (!IsDigit(c)) return false;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() && end == number.data() + number.size();
}

std::size_t PositionOf(std::stringbuf& buffer)
{
    return static_cast<std::size_t>(buffer.pubseekoff(0, std::ios::cur, std::ios::in));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const unsigned pattern = data[0];
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::stringbuf buffer(input, std::ios::in);
    std::streambuf* saved = std::cin.rdbuf(&buffer);
    std::cin.clear();

    std::size_t reads = 0;
    for (;; ++reads) {
        // Each read that is not the end consumes at least one byte.
        fuzz::Check(reads <= input.size() + 1, "reads do not consume the input");
        const std::size_t before = PositionOf(buffer);
        // Where the answer starts: after the blanks the read skips.
        std::size_t start = before;
        while (start < input.size() && IsBlank(input[start])) ++start;
        const bool integer = ((pattern >> (reads % 8)) & 1u) == 0;

        if (integer) {
            std::int32_t value = 0x5EED;
            const ReadStatus status = ReadInteger(value);
            const std::size_t after = PositionOf(buffer);
            if (status == ReadStatus::EndOfInput) {
                fuzz::Check(start == input.size(), "integer: end of input reported with an answer ahead");
                fuzz::Check(value == 0x5EED, "integer: end of input stored a value");
                break;
            }
            fuzz::Check(start < input.size(), "integer: answer read past the end");
            fuzz::Check(after > start && after <= input.size(), "integer: no progress");
            if (status == ReadStatus::Ok) {
                std::int32_t expected = 0;
                const std::string_view taken(input.data() + start, after - start);
                fuzz::Check(ParseAnswer(taken, expected) && expected == value, "integer: accepted a non-number",
                            std::string(taken));
                fuzz::Check(after == input.size() || IsBlank(input[after]), "integer: accepted part of a word");
            } else {
                fuzz::Check(status == ReadStatus::Rejected, "integer: unknown status");
                fuzz::Check(after == input.size() || IsBlank(input[after]),
                            "integer: rejected word not dropped to its end");
                // Nothing of the word read can have been a whole, fitting number.
                std::int32_t ignored = 0;
                const std::string_view word(input.data() + start, after - start);
                fuzz::Check(!ParseAnswer(word, ignored), "integer: rejected a fitting number", std::string(word));
            }
        } else {
            std::string word = "\x01sentinel";
            const ReadStatus status = ReadWord(word);
            const std::size_t after = PositionOf(buffer);
            if (status == ReadStatus::EndOfInput) {
                fuzz::Check(start == input.size(), "word: end of input reported with a word ahead");
                fuzz::Check(word == "\x01sentinel", "word: end of input stored a word");
                break;
            }
            fuzz::Check(status == ReadStatus::Ok, "word: unknown status");
            fuzz::Check(word == std::string_view(input).substr(start, after - start), "word: not the text read");
            fuzz::Check(!word.empty(), "word: empty word");
            for (char c : word) fuzz::Check(!IsBlank(c), "word: holds a blank");
            fuzz::Check(after == input.size() || IsBlank(input[after]), "word: stopped inside the word");
        }
        fuzz::Check(!std::cin.fail(), "stream left failed after a read");
    }

    std::cin.rdbuf(saved);
    std::cin.clear();
    return 0;
}
