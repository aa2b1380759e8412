#pragma once
// How messages on a terminal show the names of books and folders.
#include <initializer_list>
#include <string>
#include <string_view>

namespace folian::cli {

// `name` as a message shows it: as it stands, unless it holds a control character (an
// escape sequence in a file name would drive the terminal), then quoted as a POSIX shell
// reads it back, each control character as $'\ooo': 'a'$'\033''b.txt'. Control
// characters are the bytes below 0x20, 0x7F, and U+0080-U+009F in UTF-8.
std::string ShownName(std::string_view name);

// `text` with each of `names` that needs it shown so wherever it stands in the text.
std::string ShowNames(std::string text, std::initializer_list<std::string_view> names);

}  // namespace folian::cli
