/*
 * Drives the form storage with real hidden windows and a real registry whose current-user root is
 * redirected for the length of a test. TestForm ties the parts together: the storage works on a
 * window wrapper, which reaches the position, states, texts and errors through callbacks, and on a
 * registry store. Each test creates its sandbox before its form, so the form is also gone before
 * the redirection ends. It then calls the form events in the order show, close query, destroy, and
 * compares raw registry values, the window placement and the collected errors.
 */
#include "HwndFormWindow.h"

#include <gtest/gtest.h>

#include <set>

#include "FormStorage.h"
#include "RegistrySandbox.h"
#include "RegistryStore.h"
#include "ScopedWin.h"

namespace folian::settings {
namespace {

using testing::kSectionKey;
using testing::RegistrySandbox;

// The class is registered on the first call only: a second registration of the same name in one
// process fails and gives no usable atom. The window stays hidden unless the style asks for
// WS_VISIBLE.
HWND CreatePlainWindow(DWORD style, DWORD exStyle, int left, int top, int width, int height) {
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FolianSettingsTestWindow";
    return RegisterClassW(&wc);
  }();
  return CreateWindowExW(exStyle, MAKEINTATOM(atom), L"Folian", style, left, top, width, height, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// A hidden dialog-bordered window of the main window's size at 200, 150, with its
// storage wired as the main window wires it, over the (redirected) registry.
struct TestForm {
  win::ScopedWindow application{CreatePlainWindow(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, 0)};
  // 341 by 248 at 200, 150 puts the right edge at 541 and the bottom edge at 398, the numbers the
  // tests compare with.
  win::ScopedWindow hwnd{
      CreatePlainWindow(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS, WS_EX_DLGMODALFRAME, 200, 150, 341, 248)};
  // Starts as centred, so a test can tell a restored position (poDesigned) from a start with
  // nothing stored.
  TPosition position = TPosition::poDesktopCenter;
  std::vector<TWindowState> states;
  std::string fileName;
  std::string dir;
  std::vector<std::string> errors;
  RegistryStore store;
  // Declaration order matters here: hwnd must exist before its handle is taken, and store and
  // window before storage is built from them. The callbacks capture this, so a TestForm must stay
  // where it was constructed.
  HwndFormWindow window{hwnd.get(), Bindings()};
  TFormStorage storage{window, store};

  TestForm() {
    storage.IniFileName = "\\Software\\Quenbry\\Folian\\1.0";
    // A property named with a dot is stored under an underscore: FNameEdit.Text becomes the value
    // FNameEdit_Text.
    storage.StoredProps = {"FNameEdit.Text", "DirOut.Text"};
    storage.Loaded();
  }

  // The name given first is the section, the last part of kSectionKey. The callbacks read and
  // change the members when they are called, so a text assigned by a test after construction is
  // the one that gets saved.
  FormBindings Bindings() {
    return {"TForm1",
            [this] { return application.get(); },
            [] { return true; },
            [this] { return position; },
            [this](TPosition p) { position = p; },
            [this](TWindowState s) { states.push_back(s); },
            [this](const std::string& m) { errors.push_back(m); },
            PublishedTexts(
                {{"FNameEdit", "Text", [this] { return fileName; }, [this](const std::string& t) { fileName = t; }},
                 {"DirOut", "Text", [this] { return dir; }, [this](const std::string& t) { dir = t; }}})};
  }

  RECT NormalRect() const {
    WINDOWPLACEMENT wp{};
    // GetWindowPlacement fails unless the length is filled in beforehand. It reports the normal
    // rectangle of a hidden window too.
    wp.length = sizeof wp;
    GetWindowPlacement(hwnd.get(), &wp);
    return wp.rcNormalPosition;
  }
};

// The primary screen's size as the storage appends it to value names, for example (1024x768).
std::wstring Suffix() {
  return L"(" + std::to_wstring(GetSystemMetrics(SM_CXSCREEN)) + L"x" + std::to_wstring(GetSystemMetrics(SM_CYSCREEN)) +
         L")";
}

std::wstring Text(const RegistrySandbox& sandbox, const wchar_t* name) {
  const auto v = sandbox.Get(kSectionKey, name);
  // c_str() drops the terminating zero that the raw data includes. A value of another type, or a
  // missing one, turns into text such as <type 4> or <type 0>, so a comparison fails with the type
  // in its message.
  return v.type == REG_SZ ? std::wstring(v.text.c_str()) : L"<type " + std::to_wstring(v.type) + L">";
}

void ExpectRect(const RECT& r, LONG left, LONG top, LONG right, LONG bottom) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

// Every value of the section, each of which must be a string.
std::set<std::wstring> StringValueNames(const RegistrySandbox& sandbox) {
  std::set<std::wstring> names;
  HKEY k = nullptr;
  // A missing section gives the same empty set as a section without values.
  if (RegOpenKeyExW(sandbox.Root(), kSectionKey.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return names;
  const win::ScopedKey owned(k);
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // Reset on each round, because RegEnumValueW replaces the buffer size with the length of the
    // name it returned.
    DWORD length = 256;
    DWORD type = 0;
    if (RegEnumValueW(k, i, name, &length, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) break;
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << i;
    names.insert(name);
  }
  return names;
}

TEST(HwndFormWindow, FirstStartLeavesTheWindowToItsCentringAndTheCloseWritesElevenStrings) {
  RegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.Ready());
  TestForm form;
  ASSERT_TRUE(form.hwnd && form.application);
  form.storage.FormShow();
  EXPECT_TRUE(form.errors.empty());
  EXPECT_EQ(form.position, TPosition::poDesktopCenter);
  EXPECT_FALSE(IsWindowVisible(form.hwnd.get()));
  ExpectRect(form.NormalRect(), 200, 150, 541, 398);
  // Showing the form for the first time must only read; the values appear with the close below.
  EXPECT_TRUE(StringValueNames(sandbox).empty());

  ShowWindow(form.hwnd.get(), SW_SHOWNORMAL);
  form.storage.FormCloseQuery();
  EXPECT_TRUE(form.errors.empty());
  const std::wstring s = Suffix();
  EXPECT_EQ(
      StringValueNames(sandbox),
      (std::set<std::wstring>{L"FormVersion", L"Flags", L"ShowCmd", L"PixelsPerInch", L"MinMaxPos" + s, L"MinMaxPos",
                              L"NormPos" + s, L"NormPos", L"Visible", L"FNameEdit_Text", L"DirOut_Text"}));
  // 1 is SW_SHOWNORMAL, the state set just above.
  EXPECT_EQ(Text(sandbox, L"ShowCmd"), L"1");
  EXPECT_EQ(Text(sandbox, L"PixelsPerInch"), std::to_wstring(form.window.PixelsPerInch()));
  EXPECT_EQ(Text(sandbox, L"NormPos"), L"200,150,541,398");
  // Whatever the system reports of the minimized and maximized positions is stored as is.
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(form.hwnd.get(), &wp);
  const std::wstring minMax = std::to_wstring(wp.ptMinPosition.x) + L"," + std::to_wstring(wp.ptMinPosition.y) + L"," +
                              std::to_wstring(wp.ptMaxPosition.x) + L"," + std::to_wstring(wp.ptMaxPosition.y);
  EXPECT_EQ(Text(sandbox, (L"MinMaxPos" + s).c_str()), minMax);
  EXPECT_EQ(Text(sandbox, L"MinMaxPos"), minMax);
}

TEST(HwndFormWindow, PositionAndTextsSurviveARestart) {
  RegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.Ready());
  {
    TestForm first;
    first.storage.FormShow();
    ShowWindow(first.hwnd.get(), SW_SHOWNORMAL);
    // SWP_NOSIZE makes the two zeros irrelevant: the window keeps 341 by 248 and only moves.
    SetWindowPos(first.hwnd.get(), nullptr, 120, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    first.fileName = " \"C:\\My Books\\war.txt\" ";
    first.dir = "C:\\\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb8";
    first.storage.FormCloseQuery();
    // Hidden between the two calls, so the 0 expected for Visible is the state at FormDestroy, not
    // the one at FormCloseQuery.
    ShowWindow(first.hwnd.get(), SW_HIDE);
    first.storage.FormDestroy();
    EXPECT_TRUE(first.errors.empty());
    EXPECT_EQ(Text(sandbox, L"Visible"), L"0");
    // The outer blanks are trimmed on the way to the registry, while the quotes and the blank
    // inside them stay.
    EXPECT_EQ(Text(sandbox, L"FNameEdit_Text"), L"\"C:\\My Books\\war.txt\"");
  }
  TestForm second;
  second.storage.FormShow();
  EXPECT_TRUE(second.errors.empty());
  // The position must leave poDesktopCenter, or centring would override the restored place.
  EXPECT_EQ(second.position, TPosition::poDesigned);
  // 120 + 341 = 461 and 80 + 248 = 328.
  ExpectRect(second.NormalRect(), 120, 80, 461, 328);
  EXPECT_FALSE(IsWindowVisible(second.hwnd.get()));
  EXPECT_EQ(second.fileName, "\"C:\\My Books\\war.txt\"");
  EXPECT_EQ(second.dir, "C:\\\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb8");
}

TEST(HwndFormWindow, OnlyThePositionOfAStoredRectangleIsTaken) {
  RegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.Ready());
  TestForm form;
  // This rectangle is 699 by 799, yet the window keeps its own size: 300 + 341 = 641 and 200 + 248
  // = 448. The form is created before the values are put because the stored PixelsPerInch is taken
  // from it.
  sandbox.PutString(kSectionKey, L"NormPos" + Suffix(), L"300,200,999,999");
  sandbox.PutString(kSectionKey, L"PixelsPerInch", std::to_wstring(form.window.PixelsPerInch()));
  form.storage.FormShow();
  ExpectRect(form.NormalRect(), 300, 200, 641, 448);
}

TEST(HwndFormWindow, StoredMinimizedStateMinimizesTheApplication) {
  RegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.Ready());
  // 2 is SW_SHOWMINIMIZED.
  sandbox.PutString(kSectionKey, L"ShowCmd", L"2");
  TestForm form;
  ASSERT_TRUE(form.application && form.hwnd) << "CreateWindowExW: " << GetLastError();
  form.storage.FormShow();
  EXPECT_EQ(form.errors, std::vector<std::string>{});
  EXPECT_EQ(form.states, std::vector<TWindowState>{TWindowState::wsNormal});
  MSG msg{};
  // The form itself goes to wsNormal and the minimizing is left to the application window.
  // PeekMessageW finds only a posted message; one that was sent would have gone straight to the
  // window procedure.
  ASSERT_TRUE(PeekMessageW(&msg, form.application.get(), WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(SC_MINIMIZE));
}

TEST(HwndFormWindow, WrongTypedFormVersionIsReportedOnceAndRepairedByTheClose) {
  RegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.Ready());
  const DWORD zero = 0;
  sandbox.Put(kSectionKey, L"FormVersion", REG_DWORD, &zero, sizeof zero);
  sandbox.PutString(kSectionKey, L"DirOut_Text", L"C:\\out");
  {
    TestForm form;
    form.storage.FormShow();
    EXPECT_EQ(form.errors, std::vector<std::string>{"Invalid data type for 'FormVersion'"});
    // One unreadable value does not stop the others from being restored.
    EXPECT_EQ(form.dir, "C:\\out");
    form.storage.FormCloseQuery();
    // The close overwrites the DWORD with a string and adds no second report, so the next start is
    // silent.
    EXPECT_EQ(form.errors.size(), 1u);
  }
  EXPECT_EQ(Text(sandbox, L"FormVersion"), L"0");
  TestForm next;
  next.storage.FormShow();
  EXPECT_TRUE(next.errors.empty());
}

// The application key exists but takes no lasting subkey. Reading a missing section is no error,
// so the show is silent. The close fails and leaves Saved() false, and the destruction then tries
// again, which gives the same message twice.
TEST(HwndFormWindow, ARefusedSaveIsShownAtCloseAndAtDestruction) {
  RegistrySandbox sandbox(testing::Refuse::SectionKey);
  ASSERT_TRUE(sandbox.Ready());
  TestForm form;
  form.storage.FormShow();
  EXPECT_TRUE(form.errors.empty());
  form.storage.FormCloseQuery();
  EXPECT_FALSE(form.storage.Saved());
  form.storage.FormDestroy();
  EXPECT_EQ(form.errors, (std::vector<std::string>{"Failed to create key TForm1", "Failed to create key TForm1"}));
}

}  // namespace
}  // namespace folian::settings
