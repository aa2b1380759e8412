#pragma once
// The window's text rules, free of any Windows header so that they are tested natively.
// Texts are UTF-8; where a rule compares character codes it compares bytes, which gives
// the same answers for UTF-8 as for the Windows-1251 texts the rules were made for.
#include <functional>
#include <string>
#include <string_view>

namespace folian::app {

// The application title made from the executable's path: the part after the last
// backslash, cut before its first period, every character after the first in lower case.
std::string ApplicationTitle(std::string_view exePath);

// The error display's text: a period is added when the message ends in a character whose
// code is above that of the period.
std::string WithPeriod(std::string_view message);

// The input file's name from the file-name box's text: the text itself when it names an
// existing file, else the first item of the text read as a command line (quotes honoured).
std::string FileNameFromText(std::string_view text, const std::function<bool(const std::string&)>& fileExists);

// The first item of a command line: leading blanks and empty quote pairs are skipped, a
// double-quoted run keeps its blanks and loses its quotes, a blank or control code ends it.
std::string FirstCommandLineItem(std::string_view text);

// The folder part of a path: everything up to and including the last backslash or colon.
std::string_view FolderPart(std::string_view path) noexcept;

// Not empty and free of < > " [ ] |.
bool IsValidFileName(std::string_view name) noexcept;

// What the file-name box shows for a path chosen in the open dialog: in double quotes when
// it holds a space and does not already begin with a double quote.
std::string QuotedIfSpaced(std::string_view path);

// A chosen folder as the directory box shows it: without a trailing backslash, except at
// the root of a drive ("C:\").
std::string WithoutTrailingBackslash(std::string_view folder);

// Where a frame of `size` goes when centred in `area` starting at 0: truncated, never negative.
int CentredOrigin(int area, int size) noexcept;

}  // namespace folian::app
