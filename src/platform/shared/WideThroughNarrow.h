#pragma once
// Shared by both bodies of PrepareConsole (platform/Console.h).

// Makes std::wcout write through std::cout as code page 936 text, so that wide
// lines reach the same place as the narrow ones, in the order in which they
// were written, a line at a time (platform/shared/WideLines.h). A character
// that code page 936 cannot show is written as '?'. Nothing is allocated
// while a line is written. Calling it again has no further effect.
void WriteWideThroughNarrow();
