#pragma once
// Helpers for driving the window in the test process under Wine: a watchdog, a watcher
// for modal boxes and dialogs, deferred actions inside modal loops, clicks through the
// system's input, temporary folders, and the report of shown windows to a test process
// that started this one.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace folian::app::testing {

// Ends the process with exit code 99 after `seconds`, so that a stuck modal box fails
// the test instead of hanging it.
void StartWatchdog(unsigned seconds);

// The command-line flag by which a test process that starts this one hands it the writing
// end of a pipe (an inherited handle, in decimal) on which to report its windows.
inline constexpr char kReportWindowsFlag[] = "--report-windows-to=";

// Takes the pipe named by the flag among `argv`, if any.
void TakeWindowReportPipe(int argc, char** argv);

// Writes a line with the screen's pixels per inch to the pipe when `window` is visible;
// nothing when it is not, or when no pipe was handed over. The line stays in the pipe when
// the window and this process are long gone, so the starting process cannot miss it.
void ReportShownWindow(HWND window);

// Calls `onOpen` once for every dialog-class window ("#32770": message boxes, the file
// and folder dialogs) that becomes active on this thread while the watcher lives.
class DialogWatcher {
 public:
  explicit DialogWatcher(std::function<void(HWND)> onOpen);
  ~DialogWatcher();
  DialogWatcher(const DialogWatcher&) = delete;
  DialogWatcher& operator=(const DialogWatcher&) = delete;
  int Count() const noexcept { return count_; }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
  std::function<void(HWND)> onOpen_;
  HHOOK hook_ = nullptr;
  int count_ = 0;
};

// Runs `action` on this thread after `milliseconds`, from whatever message loop runs then
// (modal loops included); returns false from `action` to have it run again.
void Later(unsigned milliseconds, std::function<bool()> action);
// Drops every action still waiting to run, so that none outlives the test that set it.
void CancelLater();

// Clicks as a user does, through the system's input queue, so that a click goes to the
// window under the pointer and is taken only as that window allows; and notes the clicks
// this thread has taken from its queue while the object lives.
class Mouse {
 public:
  Mouse();
  ~Mouse();
  Mouse(const Mouse&) = delete;
  Mouse& operator=(const Mouse&) = delete;

  // Presses and releases the left button over the middle of `window`.
  void Click(HWND window);
  // The windows that the releases of the left button taken so far went to, in order.
  const std::vector<HWND>& Released() const noexcept { return released_; }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
  HHOOK hook_ = nullptr;
  std::vector<HWND> released_;
};

std::wstring WindowText(HWND hwnd);
std::string WindowTextUtf8(HWND hwnd);
std::wstring ClassOf(HWND hwnd);
// Closes a dialog as its button would.
void Press(HWND dialog, int id);

// A new empty folder under the temporary folder (UTF-8 path with a trailing backslash),
// removed with everything in it when the object goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const noexcept { return path_; }

 private:
  std::string path_;
};

}  // namespace folian::app::testing
