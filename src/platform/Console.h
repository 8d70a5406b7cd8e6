#pragma once

// Makes the standard streams ready for the run's text. Call it before
// anything is written to std::cout, std::wcout or std::cerr.
//
// std::cout carries the tool's own texts, code page 936 bytes; std::wcout
// carries wide text, and both reach standard output in the order written.
// std::cerr carries code page 936 bytes to standard error. Text that is not
// the tool's own (from ip.txt, an answer, the firewall) goes to std::wcout as
// wide text, decoded with DecodeAnsi where it came as bytes.
//
// Redirected output is code page 936 bytes: the narrow streams' bytes as they
// are, the wide stream's text encoded, a character that code page 936 cannot
// show as '?'. Each line reaches the system in one write when std::endl
// flushes it.
//
// On a Windows console the streams are written as UTF-16, the narrow ones
// decoded from code page 936: the console shows the text whatever its output
// code page, and a character of the wide stream that code page 936 lacks
// still shows where the console's font has it. On a Linux terminal whose
// character set is not GBK-compatible, the text is converted to it.
void PrepareConsole();

// True when a person started the program in a console window of its own
// (a double-click in Explorer, say), which closes the moment the program
// ends: it is the only process attached to its console, standard input reads
// that console, the console has a window, the process is not in session 0
// (services, tasks that run whether a user is logged on or not), and it was
// not started with its window hidden. Never true on Linux.
bool HasConsoleOfItsOwn();

// Waits for Enter on standard input's console. Keys typed before the call are
// dropped, so a line typed ahead does not end the wait. Returns at once when
// the console's input cannot be read.
void WaitForEnter();
