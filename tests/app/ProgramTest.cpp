// Folian.exe itself, started as a program under Wine: its title and every way of closing.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "Os.h"
#include "WindowTestSupport.h"

namespace folian::app {
namespace {

using testing::ClassOf;
using testing::TempFolder;
using testing::WindowText;

std::wstring ProgramPath() {
  std::wstring path = L"Z:" + os::Widen(FOLIAN_EXE);  // Wine's drive Z: is the Linux root
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

class Program {
 public:
  explicit Program(const std::wstring& path) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + path + L"\"";
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_)) {
      ADD_FAILURE() << "cannot start the program: " << GetLastError();
    }
  }
  ~Program() {
    if (!info_.hProcess) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 1);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The program's top-level window of `className` once it is visible, or null after 20 s.
  HWND WaitForWindow(const wchar_t* className, bool visible = true) const {
    for (int i = 0; i < 400; ++i) {
      Search search{info_.dwProcessId, className, visible, nullptr};
      EnumWindows(Found, reinterpret_cast<LPARAM>(&search));
      if (search.found) return search.found;
      Sleep(50);
    }
    return nullptr;
  }

  // The exit code, or -1 when the program has not ended within 20 s.
  long ExitCode() const {
    if (WaitForSingleObject(info_.hProcess, 20000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  struct Search {
    DWORD process;
    const wchar_t* className;
    bool visible;
    HWND found;
  };
  static BOOL CALLBACK Found(HWND hwnd, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process == search->process && ClassOf(hwnd) == search->className && (!search->visible || IsWindowVisible(hwnd))) {
      search->found = hwnd;
      return FALSE;
    }
    return TRUE;
  }

  PROCESS_INFORMATION info_{};
};

TEST(Program, EveryWayOfClosingEndsTheProgramWithExitCodeZero) {
  struct {
    const char* way;
    void (*close)(HWND form, HWND application);
  } ways[] = {
      {"Button2", [](HWND form, HWND) {
         PostMessageW(FindWindowExW(form, nullptr, L"Button", L"Выход"), BM_CLICK, 0, 0);
       }},
      {"close box", [](HWND form, HWND) { PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"Alt+F4", [](HWND form, HWND) { PostMessageW(form, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29)); }},
      {"taskbar close", [](HWND, HWND application) { PostMessageW(application, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    Program program(ProgramPath());
    const HWND form = program.WaitForWindow(L"TForm1");
    ASSERT_TRUE(form);
    w.close(form, program.WaitForWindow(L"TApplication", false));
    EXPECT_EQ(program.ExitCode(), 0);
  }
}

TEST(Program, TakesItsTitleFromTheExecutablesName) {
  TempFolder folder("folian-title");
  const std::wstring copy = os::Widen(folder.Path()) + L"MyBooks.EXE";
  ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), copy.c_str(), FALSE));
  {
    Program program(copy);
    const HWND form = program.WaitForWindow(L"TForm1");
    ASSERT_TRUE(form);
    const HWND application = program.WaitForWindow(L"TApplication", false);
    EXPECT_EQ(WindowText(application), L"Mybooks");
    EXPECT_EQ(GetWindow(form, GW_OWNER), application);
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.ExitCode(), 0);
  }
}

}  // namespace
}  // namespace folian::app
