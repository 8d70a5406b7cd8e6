#pragma once
// Shared by both bodies of PrepareConsole (platform/Console.h): the buffer of
// std::wcout, whichever way its text goes on.

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string_view>

// A buffer for the wide stream that hands its text on a line at a time and
// allocates nothing once made, so that a line is never lost, nor the stream
// left failed, because memory ran short while it was written. Text waits in
// the object's own room and goes on:
//   - at each flush (std::endl), all of it;
//   - when the room is full, the whole lines in it; a line longer than the
//     room goes on as far as it has come, never between the two halves of a
//     UTF-16 surrogate pair;
//   - before narrow text is written (see TieTo), the whole lines in it. Text
//     after the last line end is then dropped: it is a line whose making
//     failed part way (its name could not be made, say), and written it would
//     run into the narrow line.
// A destination that does not take the text fails the stream, as a failed
// write fails the narrow streams.
class WideLines : public std::wstreambuf {
public:
    WideLines();
    WideLines(const WideLines&) = delete;
    WideLines& operator=(const WideLines&) = delete;

    // Makes narrow (std::cout) hand on this buffer's whole lines, and drop its
    // unfinished one, before each of its own writes: through narrow's tie,
    // which this takes over.
    void TieTo(std::ostream& narrow);

protected:
    // Hands text on; false when the destination did not take all of it.
    virtual bool Pass(std::wstring_view text) = 0;
    // Flushes the destination; false when that failed.
    virtual bool FlushDestination() = 0;

    int_type overflow(int_type c) override;
    int sync() override;

private:
    // The tie's stream: its flush is the narrow stream's word that its text
    // comes next.
    class NarrowTextFollows : public std::streambuf {
    public:
        explicit NarrowTextFollows(WideLines& lines) : lines_(lines) {}

    protected:
        int sync() override;

    private:
        WideLines& lines_;
    };

    // The end of the last whole line waiting, or the start when there is none.
    wchar_t* AfterLastLineEnd() const;
    // Hands on the text up to end and keeps the rest.
    bool PassUpTo(wchar_t* end);
    void DropUnfinishedLine();

    // Room for any line the tool writes but the longest rule lists.
    static constexpr std::size_t Room = 8192;
    wchar_t units_[Room];
    // Set when lines handed on before narrow text were not taken: the next
    // flush fails, so that the loss is seen.
    bool lost_ = false;
    NarrowTextFollows follows_{*this};
    std::ostream followsStream_{&follows_};
};
