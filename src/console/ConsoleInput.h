#pragma once
#include <cstdint>
#include <string>

enum class ReadStatus {
    Ok,          // an answer was read
    Rejected,    // the word was not a number as a whole, or did not fit in 32 signed bits
    EndOfInput,  // standard input ended before an answer began; nothing was stored
};

// Reads one white-space delimited word from std::cin as a decimal integer
// into value. White space before it is skipped; the white space that ends it
// stays in the input. The answer is accepted only when the whole word is the
// number: an optional sign, then ASCII digits, within 32 signed bits ("2x",
// "2.", "2,3", "0x2" and a full-width digit are rejected). A rejected word is
// read to its end and value keeps what it held, so the next read starts
// afresh after it.
ReadStatus ReadInteger(std::int32_t& value);

// Reads one white-space delimited word from std::cin into word. The white space
// that ends it stays in the input. At the end of input nothing is stored.
ReadStatus ReadWord(std::string& word);

// Drops what is left of the current input line, its line end included, so
// that after a problem a word typed ahead for one question never answers
// another. At the end of input it drops nothing.
void DiscardRestOfLine();
