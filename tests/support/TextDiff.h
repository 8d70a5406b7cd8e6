#pragma once
// A line-by-line difference of two texts, for failure messages.
#include <string>
#include <string_view>

// Empty when the texts are equal. Otherwise each change is headed by
// "@@ line N" (its first line in expected, from 1) and shows up to three
// unchanged lines around it with two blanks in front, lines only in expected
// with "- " and lines only in actual with "+ ". A last line without its line
// end is marked " (no line end)", and a CR before a line end is shown as <CR>.
std::string LineDiff(std::string_view expected, std::string_view actual);
