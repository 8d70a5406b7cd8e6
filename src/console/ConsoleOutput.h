#pragma once

// Gives standard output a buffer of its own, so that a line the tool writes
// reaches the system in one write when the line's std::endl flushes it.
// Windows' C runtime leaves standard output unbuffered when it is a console
// or another character device, and then writes it a character or two at a
// time: a dozen WriteFile calls and console checks for each rule reported.
// Every line of the tool ends in a flush, so nothing waits in the buffer.
// Call it before anything is written to standard output.
void BufferStandardOutput();
