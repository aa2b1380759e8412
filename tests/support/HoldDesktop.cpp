// Keeps Wine's desktop up while the Windows tests run: a program that stays attached to
// the desktop with one hidden window and waits until it is ended (wineserver -k).
//
// Wine closes its desktop about two seconds after the last program that used it has
// ended, and starts it again for the next one. A test program that starts while the old
// desktop is going away can fail to create its windows, or end at once, before its main.
// On Windows the desktop is always there; with this program running it is under Wine too.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"FolianHoldDesktop";
  if (!RegisterClassW(&windowClass)) return 1;
  if (!CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr))
    return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
