#pragma once

// Makes std::wcout write through std::cout as code page 936 text, so that wide
// lines read on the console as the narrow ones do and both streams keep the
// order in which they were written. A character that code page 936 cannot show
// is written as '?'. Calling it again has no further effect.
void PrepareWideConsole();
