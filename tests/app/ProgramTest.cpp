// Folian.exe itself, started as a program under Wine: its title, every way of closing, and
// its stored settings in the prefix's own HKEY_CURRENT_USER from one start to the next.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Os.h"
#include "ScopedWin.h"
#include "WindowTestSupport.h"

namespace folian::app {
namespace {

using testing::ClassOf;
using testing::TempFolder;
using testing::WindowText;

constexpr wchar_t kProgramKey[] = L"Software\\Quenbry\\Folian";
constexpr wchar_t kAppKey[] = L"Software\\Quenbry\\Folian\\1.0";
constexpr wchar_t kSectionKey[] = L"Software\\Quenbry\\Folian\\1.0\\TForm1";

// Polls until `done` holds, for at most 20 s; whether it held.
template <class Predicate>
bool WaitUntil(Predicate done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    Sleep(50);
  }
  return done();
}

// Waits until the program's thread takes a message sent to `window`: it has then returned
// from what it was handling (a minimize and all that the minimize sends) to its queue.
bool WaitUntilIdle(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 20000, &result) != 0;
}

std::wstring ProgramPath() {
  std::wstring path = L"Z:" + Widen(FOLIAN_EXE);  // Wine's drive Z: is the Linux root
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// This test executable's own path.
std::wstring TestExecutablePath() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

class Process {
 public:
  // Starts `path` with `arguments`; the program writes to this process's standard output
  // and error.
  explicit Process(const std::wstring& path, const std::wstring& arguments = L"") {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring commandLine = L"\"" + path + L"\" " + arguments;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info)) {
      ADD_FAILURE() << "cannot start the program: " << GetLastError();
      return;
    }
    process_.reset(info.hProcess);
    const win::ScopedHandle thread(info.hThread);  // not needed: closed at once
    processId_ = info.dwProcessId;
  }
  ~Process() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) TerminateProcess(process_.get(), 1);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The program's top-level window of `className` once it is visible, or null after 20 s.
  HWND WaitForWindow(const wchar_t* className, bool visible = true) const {
    Search search{processId_, className, visible, nullptr};
    WaitUntil([&] {
      EnumWindows(Found, reinterpret_cast<LPARAM>(&search));
      return search.found != nullptr;
    });
    return search.found;
  }

  // The exit code, or -1 when the program has not ended within 20 s.
  long ExitCode() const {
    if (WaitForSingleObject(process_.get(), 20000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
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
    if (process == search->process && ClassOf(hwnd) == search->className &&
        (!search->visible || IsWindowVisible(hwnd))) {
      search->found = hwnd;
      return FALSE;
    }
    return TRUE;
  }

  win::ScopedHandle process_;
  DWORD processId_ = 0;
};

// A value of the section key: its type and its text without the terminating zero.
struct StoredValue {
  DWORD type = REG_NONE;
  std::wstring text;
  bool operator==(const StoredValue&) const = default;
};
using StoredValues = std::map<std::wstring, StoredValue>;

StoredValues SectionValues() {
  StoredValues values;
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSectionKey, 0, KEY_READ, &raw) != ERROR_SUCCESS) return values;
  const win::ScopedKey key(raw);
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    StoredValue value;
    std::vector<wchar_t> data(1024);
    DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    if (RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &value.type, reinterpret_cast<BYTE*>(data.data()),
                      &size) != ERROR_SUCCESS) {
      break;
    }
    value.text.assign(data.data(), wcsnlen(data.data(), size / sizeof(wchar_t)));
    values[name] = value;
  }
  return values;
}

// How many values and sub-keys the application key holds; -1 each when it is missing.
std::pair<long, long> AppKeyContents() {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kAppKey, 0, KEY_READ, &raw) != ERROR_SUCCESS) return {-1, -1};
  const win::ScopedKey key(raw);
  DWORD subKeys = 0, values = 0;
  RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  return {static_cast<long>(values), static_cast<long>(subKeys)};
}

// The two edit boxes of the program's window, the file name's above the folder's.
struct Boxes {
  HWND fileName = nullptr;
  HWND folder = nullptr;
};
Boxes BoxesOf(HWND form) {
  std::vector<HWND> edits;
  for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (ClassOf(child) == L"Edit") edits.push_back(child);
  }
  if (edits.size() != 2) return {};
  auto top = [](HWND hwnd) {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect.top;
  };
  std::sort(edits.begin(), edits.end(), [&](HWND a, HWND b) { return top(a) < top(b); });
  return {edits[0], edits[1]};
}

// A control's text in another process: only WM_GETTEXT reaches it there.
std::wstring ControlText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
  return text;
}

void SetControlText(HWND hwnd, const std::wstring& text) {
  SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

RECT FrameOf(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  return rect;
}

void PressExit(HWND form) { PostMessageW(FindWindowExW(form, nullptr, L"Button", L"Выход"), BM_CLICK, 0, 0); }

std::wstring Numbers(long a, long b, long c, long d) {
  return std::to_wstring(a) + L"," + std::to_wstring(b) + L"," + std::to_wstring(c) + L"," + std::to_wstring(d);
}

// The eleven values a save writes, for the window's placement at the time of the save.
StoredValues ElevenValues(const WINDOWPLACEMENT& wp, const std::wstring& showCmd, const std::wstring& fileName,
                          const std::wstring& folder) {
  const std::wstring suffix = L"(" + std::to_wstring(GetSystemMetrics(SM_CXSCREEN)) + L"x" +
                              std::to_wstring(GetSystemMetrics(SM_CYSCREEN)) + L")";
  const int pixelsPerInch = GetDeviceCaps(win::ScopedGetDC(nullptr), LOGPIXELSY);
  const std::wstring minMax = Numbers(wp.ptMinPosition.x, wp.ptMinPosition.y, wp.ptMaxPosition.x, wp.ptMaxPosition.y);
  const RECT& r = wp.rcNormalPosition;
  const std::wstring normal = Numbers(r.left, r.top, r.right, r.bottom);
  return {{L"FormVersion", {REG_SZ, L"0"}},
          {L"Flags", {REG_SZ, std::to_wstring(wp.flags)}},
          {L"ShowCmd", {REG_SZ, showCmd}},
          {L"PixelsPerInch", {REG_SZ, std::to_wstring(pixelsPerInch)}},
          {L"MinMaxPos" + suffix, {REG_SZ, minMax}},
          {L"MinMaxPos", {REG_SZ, minMax}},
          {L"NormPos" + suffix, {REG_SZ, normal}},
          {L"NormPos", {REG_SZ, normal}},
          {L"Visible", {REG_SZ, L"0"}},
          {L"FNameEdit_Text", {REG_SZ, fileName}},
          {L"DirOut_Text", {REG_SZ, folder}}};
}

WINDOWPLACEMENT PlacementOf(HWND hwnd) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(hwnd, &wp);
  return wp;
}

void PrintTo(const StoredValue& value, std::ostream* out) {
  *out << "{type " << value.type << ", \"" << Narrow(value.text) << "\"}";
}

// Every program test starts without stored settings and leaves none behind, so that the
// tests do not depend on one another.
class Program : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey); }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Quenbry");  // only when nothing else is in it
  }
};

TEST_F(Program, EveryWayOfClosingEndsTheProgramWithExitCodeZero) {
  struct {
    const char* way;
    void (*close)(HWND form, HWND application);
  } ways[] = {
      {"Button2",
       [](HWND form, HWND) { PostMessageW(FindWindowExW(form, nullptr, L"Button", L"Выход"), BM_CLICK, 0, 0); }},
      {"close box", [](HWND form, HWND) { PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"Alt+F4", [](HWND form, HWND) { PostMessageW(form, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29)); }},
      {"taskbar close", [](HWND, HWND application) { PostMessageW(application, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    Process program(ProgramPath());
    const HWND form = program.WaitForWindow(L"TForm1");
    ASSERT_TRUE(form);
    w.close(form, program.WaitForWindow(L"TApplication", false));
    EXPECT_EQ(program.ExitCode(), 0);
  }
}

TEST_F(Program, TakesItsTitleFromTheExecutablesName) {
  TempFolder folder("folian-title");
  const std::wstring copy = Widen(folder.Path()) + L"MyBooks.EXE";
  ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), copy.c_str(), FALSE));
  {
    Process program(copy);
    const HWND form = program.WaitForWindow(L"TForm1");
    ASSERT_TRUE(form);
    const HWND application = program.WaitForWindow(L"TApplication", false);
    EXPECT_EQ(WindowText(application), L"Mybooks");
    EXPECT_EQ(GetWindow(form, GW_OWNER), application);
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.ExitCode(), 0);
  }
}

TEST_F(Program, AFirstStartWithoutStoredSettingsIsCentredWithEmptyBoxesAndTheCloseWritesElevenStrings) {
  Process program(ProgramPath());
  const HWND form = program.WaitForWindow(L"TForm1");
  ASSERT_TRUE(form);
  const Boxes boxes = BoxesOf(form);
  ASSERT_TRUE(boxes.fileName && boxes.folder);
  EXPECT_EQ(ControlText(boxes.fileName), L"");
  EXPECT_EQ(ControlText(boxes.folder), L"");
  const RECT frame = FrameOf(form);
  EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXVIRTUALSCREEN) - (frame.right - frame.left)) / 2);
  EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYVIRTUALSCREEN) - (frame.bottom - frame.top)) / 2);
  EXPECT_EQ(AppKeyContents(), (std::pair<long, long>{0, 0}));  // created, left empty

  const WINDOWPLACEMENT placement = PlacementOf(form);
  PressExit(form);
  EXPECT_EQ(program.ExitCode(), 0);
  EXPECT_EQ(SectionValues(), ElevenValues(placement, L"1", L"", L""));
  EXPECT_EQ(AppKeyContents(), (std::pair<long, long>{0, 1}));
}

TEST_F(Program, TheBoxesAndThePositionComeBackAtTheNextStart) {
  const std::wstring fileName = L"C:\\Книги\\Война и мир.txt";
  const std::wstring folder = L"C:\\WAP\\Книги";
  RECT moved{};
  {
    Process program(ProgramPath());
    const HWND form = program.WaitForWindow(L"TForm1");
    ASSERT_TRUE(form);
    const Boxes boxes = BoxesOf(form);
    ASSERT_TRUE(boxes.fileName && boxes.folder);
    SetControlText(boxes.fileName, L"  " + fileName + L" \t");
    SetControlText(boxes.folder, L" " + folder + L" ");
    SetWindowPos(form, nullptr, 100, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    moved = FrameOf(form);
    ASSERT_EQ(moved.left, 100);
    const WINDOWPLACEMENT placement = PlacementOf(form);
    PressExit(form);
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_EQ(SectionValues(), ElevenValues(placement, L"1", fileName, folder));
  }
  Process program(ProgramPath());
  const HWND form = program.WaitForWindow(L"TForm1");
  ASSERT_TRUE(form);
  const Boxes boxes = BoxesOf(form);
  ASSERT_TRUE(boxes.fileName && boxes.folder);
  EXPECT_EQ(ControlText(boxes.fileName), fileName);
  EXPECT_EQ(ControlText(boxes.folder), folder);
  const RECT frame = FrameOf(form);
  EXPECT_EQ(frame.left, moved.left);
  EXPECT_EQ(frame.top, moved.top);
  EXPECT_EQ(frame.right, moved.right);
  EXPECT_EQ(frame.bottom, moved.bottom);
  PressExit(form);
  EXPECT_EQ(program.ExitCode(), 0);
}

TEST_F(Program, ClosedFromTheTaskbarWhileMinimizedItStartsMinimizedNextTime) {
  // Each step waits for the state the next one assumes: the window shown and the program
  // back in its message loop before the minimize, the minimize done before the close,
  // the program ended before its stored values are read.
  {
    Process program(ProgramPath());
    const HWND form = program.WaitForWindow(L"TForm1");
    ASSERT_TRUE(form);
    const HWND application = program.WaitForWindow(L"TApplication", false);
    ASSERT_TRUE(WaitUntilIdle(form));
    PostMessageW(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(application) != FALSE; }));
    ASSERT_TRUE(WaitUntilIdle(application));
    PostMessageW(application, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_EQ(program.ExitCode(), 0);
  }
  EXPECT_EQ(SectionValues()[L"ShowCmd"].text, L"2");

  // The restore posts the minimize while the window is being shown; the message loop
  // carries it out once it runs.
  Process program(ProgramPath());
  ASSERT_TRUE(program.WaitForWindow(L"TForm1", false));
  const HWND application = program.WaitForWindow(L"TApplication", false);
  ASSERT_TRUE(application);
  EXPECT_TRUE(WaitUntil([&] { return IsIconic(application) != FALSE; }));
  ASSERT_TRUE(WaitUntilIdle(application));
  PostMessageW(application, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(program.ExitCode(), 0);
}

// Sets the screen density that Wine gives the programs started from now on (the current
// user's "LogPixels"), and puts the previous setting back at the end.
class ScreenDensity {
 public:
  explicit ScreenDensity(DWORD dpi) {
    HKEY raw = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &raw, nullptr) != ERROR_SUCCESS) {
      ADD_FAILURE() << "cannot open the desktop settings";
      return;
    }
    key_.reset(raw);
    DWORD size = sizeof previous_;
    DWORD type = REG_NONE;
    hadValue_ = RegQueryValueExW(key_.get(), kValue, nullptr, &type, reinterpret_cast<BYTE*>(&previous_), &size) ==
                    ERROR_SUCCESS &&
                type == REG_DWORD;
    RegSetValueExW(key_.get(), kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  }
  ~ScreenDensity() {
    if (!key_) return;
    if (hadValue_) {
      RegSetValueExW(key_.get(), kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_), sizeof previous_);
    } else {
      RegDeleteValueW(key_.get(), kValue);
    }
  }
  ScreenDensity(const ScreenDensity&) = delete;
  ScreenDensity& operator=(const ScreenDensity&) = delete;

 private:
  static constexpr wchar_t kValue[] = L"LogPixels";
  win::ScopedKey key_;
  DWORD previous_ = 0;
  bool hadValue_ = false;
};

// A pipe on which a test process started by this one reports the windows its tests show
// (see ReportShownWindow): a line with the screen's pixels per inch for each. A line stays
// in the pipe however soon the window and its process are gone.
class WindowReport {
 public:
  WindowReport() {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) {
      ADD_FAILURE() << "cannot make a pipe: " << GetLastError();
      return;
    }
    read_.reset(read);
    write_.reset(write);
    SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  WindowReport(const WindowReport&) = delete;
  WindowReport& operator=(const WindowReport&) = delete;

  // The command-line flag that hands the writing end to the process started next.
  std::wstring Flag() const {
    return Widen(testing::kReportWindowsFlag) + std::to_wstring(reinterpret_cast<std::uintptr_t>(write_.get()));
  }

  // Gives up this process's writing end once the process started has its own, so that the
  // pipe ends when that process does.
  void Started() { write_.reset(); }

  // The next line, without its end; empty when the process ended without writing one.
  std::string NextLine() {
    std::string line;
    char c = 0;
    DWORD read = 0;
    while (read_ && ReadFile(read_.get(), &c, 1, &read, nullptr) && read == 1 && c != '\n') line += c;
    return line;
  }

 private:
  win::ScopedHandle read_;
  win::ScopedHandle write_;
};

// The window's layout tests (WindowTest.cpp) again, each time in a test process of its own
// on a screen of another density; this process runs them at 96 pixels per inch.
TEST(WindowDensity, TheLayoutTestsPassAt120And144PixelsPerInch) {
  for (const DWORD dpi : {120u, 144u}) {
    SCOPED_TRACE(dpi);
    std::optional<ScreenDensity> density(std::in_place, dpi);
    WindowReport report;
    Process tests(TestExecutablePath(),
                  L"--gtest_filter=WindowTest.LaysOutEveryControlAsDesigned:"
                  L"WindowTest.AMoveToAScreenOfAnotherDensityTakesTheSuggestedPlaceAndLaysOutAgain " +
                      report.Flag());
    report.Started();
    // A process takes the density once, as it starts: once its first window is up, the
    // setting goes back, so that nothing else started meanwhile sees it. Each of the two
    // tests reports the density its window was laid out at.
    EXPECT_EQ(report.NextLine(), std::to_string(dpi));
    density.reset();
    EXPECT_EQ(tests.ExitCode(), 0);
    EXPECT_EQ(report.NextLine(), std::to_string(dpi));
  }
}

}  // namespace
}  // namespace folian::app
