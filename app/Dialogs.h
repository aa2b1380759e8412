#pragma once
// The platform's open-file dialog and the shell's folder-browse dialog, both modal for the
// whole program: while either is open the program's other windows take no input (the
// owner, the application's hidden window, is disabled by the dialog itself), and the
// system's critical-error boxes are suppressed.
#include <windows.h>

#include <string>

namespace folian::app {

struct OpenFileDialog {
  std::string title;
  std::string filter;  // "description|pattern|description|pattern"
  std::string defaultExt;
  std::string initialDir;
  std::string fileName;  // shown when the dialog opens; the chosen path afterwards

  // True when the user chose a file; `fileName` then holds its full path.
  bool Execute(HWND owner);
};

struct FolderDialog {
  std::string text;  // shown above the tree

  // Opens with `start` selected, centred on the screen; OK is enabled only on an existing
  // folder. True when the user chose one; `chosen` then holds its full path.
  bool Execute(HWND owner, const std::string& start, std::string& chosen) const;
};

}  // namespace folian::app
