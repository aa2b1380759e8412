// The window's route through a conversion, timed: window_route BOOK OUTDIR. Opens the
// main window as the program does, fills its two boxes, presses the convert button and
// prints the seconds from the press to the completion message (which it then closes),
// then the seconds from the start of wmain to the press (making and showing the window).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <exception>

#include "Application.h"
#include "FolianMain.h"
#include "Unicode.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point boxShown;
bool boxSeen = false;

// Closes the completion message as soon as it comes up, noting when that was.
LRESULT CALLBACK CloseMessageBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && !boxSeen) {
    wchar_t name[16] = {};
    GetClassNameW(reinterpret_cast<HWND>(wParam), name, 16);
    if (std::wstring_view(name) == L"#32770") {
      boxShown = Clock::now();
      boxSeen = true;
      PostMessageW(reinterpret_cast<HWND>(wParam), WM_COMMAND, IDOK, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace folian::app;
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_route BOOK OUTDIR\n");
    return 2;
  }
  const Clock::time_point started = Clock::now();
  TApplication application;
  try {
    application.Initialize();
    application.CreateForm(Form1);
    Form1->Show();
    Form1->SetFNameEditText(folian::Narrow(argv[1]));
    Form1->SetDirOutText(folian::Narrow(argv[2]));
    application.ProcessMessages();
    const HHOOK hook = SetWindowsHookExW(WH_CBT, CloseMessageBox, nullptr, GetCurrentThreadId());
    const Clock::time_point pressed = Clock::now();
    SendMessageW(Form1->Button1, BM_CLICK, 0, 0);
    UnhookWindowsHookEx(hook);
    if (!boxSeen) {
      std::fprintf(stderr, "window_route: the conversion did not complete\n");
      return 1;
    }
    std::printf("%.6f %.6f\n", std::chrono::duration<double>(boxShown - pressed).count(),
                std::chrono::duration<double>(pressed - started).count());
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "window_route: %s\n", failure.what());
    return 1;
  }
}
