#pragma once
#include <cstdint>
#include <string>

enum class ReadStatus {
    Ok,          // an answer was read
    Rejected,    // the answer was not a number, or did not fit in 32 signed bits
    EndOfInput,  // standard input ended before an answer began; nothing was stored
};

// Reads one decimal integer from std::cin into value. White space before it is
// skipped; the first character that cannot continue the number stays in the
// input. A rejected answer still stores what the extraction gives (0, or the
// nearest limit for a number beyond 32 bits); the stream is then cleared and the
// rest of the offending word is discarded, so the next read starts afresh.
ReadStatus ReadInteger(std::int32_t& value);

// Reads one white-space delimited word from std::cin into word. The white space
// that ends it stays in the input. At the end of input nothing is stored.
ReadStatus ReadWord(std::string& word);

// Drops what is left of the current input line, its line end included, so
// that after a problem a word typed ahead for one question never answers
// another. At the end of input it drops nothing.
void DiscardRestOfLine();
