#pragma once

// Makes the standard streams ready for the run's text. Call it once, before
// anything is written to std::cout or std::wcout.
//
// std::cout carries the tool's own texts, code page 936 bytes; std::wcout
// carries wide text, and both reach standard output in the order written.
// Redirected output is code page 936 bytes: the narrow stream's bytes as they
// are, the wide stream's text encoded, a character that code page 936 cannot
// show as '?'. Each line reaches the system in one write when std::endl
// flushes it.
void PrepareConsole();
