// The running window, in this process under Wine: layout, conversion through Button1,
// the error display, and the two dialogs, which hold the window while they are open.
#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "ConversionRun.h"
#include "EditButton.h"
#include "FolianMain.h"
#include "Os.h"
#include "RegistrySandbox.h"
#include "ScopedWin.h"
#include "WindowTestSupport.h"
#include "TestFiles.h"

namespace folian::app {
namespace {

using testing::ClassOf;
using testing::DialogWatcher;
using testing::Later;
using testing::Press;
using testing::TempFolder;
using testing::WindowText;
using testing::WindowTextUtf8;

RECT RectInParent(HWND hwnd) {
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// What a message box showed, and the window's state while it was up.
struct Box {
  std::string caption;
  std::string text;
  bool formEnabled = true;
  bool busyVisible = false;
  int progressMax = -1;
  int progressPosition = -1;
};

// A book of Windows-1251 lines whose joined text is `length` characters long.
std::string Book(std::size_t length) {
  const std::string line = "\xCA\xED\xE8\xE3\xE0 \xEE \xE2\xEE\xE9\xED\xE5 \xE8 \xEC\xE8\xF0\xE5\r\n";
  std::string book;
  while (book.size() + line.size() <= length) book += line;
  book.append(length - book.size(), 'x');
  return book;
}

// What went on while a dialog opened from the window was up.
struct HeldDialog {
  bool formEnabled = true;          // the window's state once the dialog was ready
  bool clearOfClicks = false;       // no control clicked lay under the dialog
  std::vector<HWND> released;       // where the clicks' releases went
  bool openAfterClicks = false;     // the dialog was still open once every click was taken
  std::vector<std::string> others;  // the dialog-class windows that opened besides it
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application_ = std::make_unique<TApplication>();
    application_->Initialize();
    application_->CreateForm(Form1);
    form_ = Form1;
    form_->Show();
    application_->ProcessMessages();
    testing::ReportShownWindow(form_->Handle());
  }

  void TearDown() override {
    testing::CancelLater();
    application_.reset();
    Form1 = nullptr;
  }

  // Presses Button1 and answers every message box with OK, noting what it showed;
  // `whileUp` runs while each box is up, before its OK.
  std::vector<Box> Convert(const std::function<void()>& whileUp = nullptr) {
    std::vector<Box> boxes;
    DialogWatcher watcher([&](HWND box) {
      boxes.push_back({WindowTextUtf8(box), WindowTextUtf8(GetDlgItem(box, 0xFFFF)),
                       IsWindowEnabled(form_->Handle()) != 0, IsWindowVisible(form_->PWait) != 0,
                       static_cast<int>(SendMessageW(form_->Progress, PBM_GETRANGE, FALSE, 0)),
                       static_cast<int>(SendMessageW(form_->Progress, PBM_GETPOS, 0, 0))});
      if (whileUp) whileUp();
      Press(box, IDOK);
    });
    SendMessageW(form_->Button1, BM_CLICK, 0, 0);
    return boxes;
  }

  // Opens a dialog by a click on `opener` and, once `ready` holds for it, moves it clear
  // of `clicked` and clicks each of those as a user would, one after another as the
  // thread takes them; then types `typed` into a file dialog's name box, if any, and
  // ends the dialog with `button`. Whatever else opens meanwhile is noted and cancelled.
  HeldDialog Hold(HWND opener, bool (*ready)(HWND), const std::vector<HWND>& clicked, int button,
                  const std::string& typed) {
    HeldDialog held;
    testing::Mouse mouse;
    HWND dialog = nullptr;
    std::size_t sent = 0;
    DialogWatcher watcher([&](HWND opened) {
      if (dialog) {
        held.others.push_back(WindowTextUtf8(opened) + ": " + WindowTextUtf8(GetDlgItem(opened, 0xFFFF)));
        Press(opened, IDCANCEL);
        return;
      }
      dialog = opened;
      Later(20, [&] {
        if (!IsWindow(dialog)) return true;  // ended by something else: nothing more to do
        if (sent == 0) {
          if (!ready(dialog)) return false;
          held.formEnabled = IsWindowEnabled(form_->Handle()) != 0;
          RECT frame{};
          GetWindowRect(dialog, &frame);
          const int width = frame.right - frame.left;
          const int height = frame.bottom - frame.top;
          SetWindowPos(dialog, nullptr, GetSystemMetrics(SM_CXSCREEN) - width, GetSystemMetrics(SM_CYSCREEN) - height,
                       0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          GetWindowRect(dialog, &frame);
          held.clearOfClicks = std::none_of(clicked.begin(), clicked.end(), [&](HWND control) {
            RECT rect{}, overlap{};
            GetWindowRect(control, &rect);
            return IntersectRect(&overlap, &rect, &frame) != FALSE;
          });
        } else if (mouse.Released().size() < sent) {
          return false;  // the last click is not taken yet
        }
        if (sent < clicked.size()) {
          mouse.Click(clicked[sent++]);
          return false;
        }
        held.openAfterClicks = true;
        if (!typed.empty()) SetDlgItemTextW(dialog, cmb13, Widen(typed).c_str());
        Press(dialog, button);
        return true;
      });
    });
    SendMessageW(opener, BM_CLICK, 0, 0);
    testing::CancelLater();  // what is left of the steps, when the dialog ended before them
    held.released = mouse.Released();
    return held;
  }

  static HWND ButtonOf(HWND edit) { return EditButtonOf(edit); }

  // The window's stored settings go to a throwaway key, not to the user's own.
  settings::testing::RegistrySandbox sandbox_;
  std::unique_ptr<TApplication> application_;
  TForm1* form_ = nullptr;
};

// The text height of the window's font, "MS Sans Serif" 8 pt, at the screen densities the
// tests run at under Wine; the layout scales from 96 pixels per inch in its ratio to 13.
struct Density {
  int dpi;
  int textHeight;
};
constexpr Density kDensities[] = {{96, 13}, {120, 16}, {144, 20}};

// The layout's scale at this process's screen density (see the density test in
// ProgramTest.cpp, which runs the layout tests at 120 and 144 as well).
struct Scale {
  int dpi = 0;
  int textHeight = 0;
  int operator()(int value) const { return MulDiv(value, textHeight, 13); }
};

Scale ScreenScale() {
  const int dpi = GetDeviceCaps(win::ScopedGetDC(nullptr), LOGPIXELSY);
  for (const Density& d : kDensities) {
    if (d.dpi == dpi) return {dpi, d.textHeight};
  }
  ADD_FAILURE() << "no expected text height for " << dpi << " pixels per inch";
  return {dpi, 13};
}

void ExpectRect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

// The size of `label`'s text in its font.
SIZE TextExtent(HWND label) {
  const std::wstring text = WindowText(label);
  const win::ScopedGetDC dc(label);
  const win::ScopedSelectObject font(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  return extent;
}

// Every control where the layout table puts it, each position and size scaled for the
// screen's density, with the window's font; a label wider where its text needs it; the
// edit boxes' buttons and their picture scaled alike.
void ExpectLayout(const TForm1& form, const Scale& scaled) {
  struct {
    HWND TForm1::*control;
    int left, top, width, height;
    bool label;
  } expected[] = {
      {&TForm1::Label1, 16, 14, 146, 13, true},     {&TForm1::FNameEdit, 15, 30, 306, 21, false},
      {&TForm1::Label2, 16, 70, 156, 13, true},     {&TForm1::DirOut, 15, 86, 306, 21, false},
      {&TForm1::PInfo, 15, 128, 306, 36, false},    {&TForm1::PWait, 15, 128, 306, 36, false},
      {&TForm1::Label3, 8, 12, 43, 13, true},       {&TForm1::Progress, 55, 9, 241, 21, false},
      {&TForm1::Bevel1, 0, 177, 334, 4, false},     {&TForm1::Button1, 44, 189, 121, 25, false},
      {&TForm1::Button2, 170, 189, 121, 25, false},
  };
  RECT client{};
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, scaled(335));
  EXPECT_EQ(client.bottom, scaled(219));
  for (const auto& e : expected) {
    const HWND hwnd = form.*e.control;
    SCOPED_TRACE(WindowTextUtf8(hwnd));
    SIZE size{scaled(e.width), scaled(e.height)};
    if (e.label) {
      const SIZE text = TextExtent(hwnd);
      size = {std::max(size.cx, text.cx), std::max(size.cy, text.cy)};
    }
    const int left = scaled(e.left);
    const int top = scaled(e.top);
    ExpectRect(RectInParent(hwnd), {left, top, left + size.cx, top + size.cy});
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, L"MS Sans Serif");
    EXPECT_EQ(font.lfHeight, -MulDiv(11, scaled.dpi, 96));
  }
  // Both boxes: a button 21 pixels wide at 96 pixels per inch inside the right end, with a
  // picture of 14 x 12 pixels there.
  for (HWND edit : {form.FNameEdit, form.DirOut}) {
    RECT inner{};
    GetClientRect(edit, &inner);
    const HWND button = EditButtonOf(edit);
    ASSERT_TRUE(button);
    RECT rect{};
    GetWindowRect(button, &rect);
    MapWindowPoints(nullptr, edit, reinterpret_cast<POINT*>(&rect), 2);
    ExpectRect(rect, {inner.right - scaled(21), 0, inner.right, inner.bottom});
    ICONINFO glyph{};
    ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0)), &glyph));
    const win::ScopedBitmap colour(glyph.hbmColor);
    const win::ScopedBitmap mask(glyph.hbmMask);
    BITMAP bitmap{};
    GetObjectW(colour.get(), sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, scaled(14));
    EXPECT_EQ(bitmap.bmHeight, scaled(12));
  }
}

TEST_F(WindowTest, LaysOutEveryControlAsDesigned) {
  struct {
    HWND TForm1::*control;
    const wchar_t* className;
    const char* text;
  } expected[] = {
      {&TForm1::Label1, L"Static", "Имя файла для конвертации"},
      {&TForm1::FNameEdit, L"Edit", ""},
      {&TForm1::Label2, L"Static", "Каталог для выходных файлов"},
      {&TForm1::DirOut, L"Edit", ""},
      {&TForm1::PInfo, L"Static", nullptr},
      {&TForm1::PWait, L"Static", ""},
      {&TForm1::Label3, L"Static", "Ждите..."},
      {&TForm1::Progress, L"msctls_progress32", ""},
      {&TForm1::Bevel1, L"Static", ""},
      {&TForm1::Button1, L"Button", "Конвертировать"},
      {&TForm1::Button2, L"Button", "Выход"},
  };
  ExpectLayout(*form_, ScreenScale());
  const HWND window = form_->Handle();
  EXPECT_EQ(WindowTextUtf8(window), "Конвертер книг в WML формат");
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_EQ(GetWindow(window, GW_OWNER), application_->Handle());

  for (const auto& e : expected) {
    const HWND hwnd = form_->*e.control;
    ASSERT_TRUE(IsWindow(hwnd));
    SCOPED_TRACE(WindowTextUtf8(hwnd));
    EXPECT_EQ(ClassOf(hwnd), e.className);
    if (e.text) {
      EXPECT_EQ(WindowTextUtf8(hwnd), e.text);
    }
  }
  EXPECT_EQ(GetParent(form_->Label3), form_->PWait);
  EXPECT_EQ(GetParent(form_->Progress), form_->PWait);
  EXPECT_FALSE(WindowText(form_->PInfo).empty());
  EXPECT_FALSE(IsWindowVisible(form_->PWait));
  EXPECT_TRUE(IsWindowVisible(form_->PInfo));
  EXPECT_EQ(SendMessageW(form_->Progress, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(SendMessageW(form_->Progress, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(SendMessageW(form_->Progress, PBM_GETPOS, 0, 0), 0);
  EXPECT_TRUE(GetWindowLongW(form_->Progress, GWL_STYLE) & PBS_SMOOTH);

  // Both boxes: OEM conversion, no dropped files, a button that Tab passes by.
  for (HWND edit : {form_->FNameEdit, form_->DirOut}) {
    const HWND button = ButtonOf(edit);
    ASSERT_TRUE(button);
    EXPECT_TRUE(IsWindowVisible(button));
    EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_OEMCONVERT);
    EXPECT_FALSE(GetWindowLongW(edit, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_FALSE(GetWindowLongW(button, GWL_STYLE) & WS_TABSTOP);
  }

  // Tab walks the two boxes and the two buttons; the busy panel lies over the credit panel.
  EXPECT_EQ(GetFocus(), form_->FNameEdit);
  HWND walked[5] = {form_->FNameEdit};
  for (int i = 1; i < 5; ++i) walked[i] = GetNextDlgTabItem(window, walked[i - 1], FALSE);
  EXPECT_EQ(walked[1], form_->DirOut);
  EXPECT_EQ(walked[2], form_->Button1);
  EXPECT_EQ(walked[3], form_->Button2);
  EXPECT_EQ(walked[4], form_->FNameEdit);
  std::vector<HWND> stacking;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    stacking.push_back(child);
  const std::vector<HWND> tabOrder = {form_->FNameEdit, form_->DirOut, form_->Button1,
                                      form_->Button2,   form_->PWait,  form_->PInfo};
  std::vector<HWND> ordered;
  for (HWND hwnd : stacking) {
    if (std::find(tabOrder.begin(), tabOrder.end(), hwnd) != tabOrder.end()) ordered.push_back(hwnd);
  }
  EXPECT_EQ(ordered, tabOrder);

  // Centred on the desktop.
  RECT frame{};
  GetWindowRect(window, &frame);
  EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXVIRTUALSCREEN) - (frame.right - frame.left)) / 2);
  EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYVIRTUALSCREEN) - (frame.bottom - frame.top)) / 2);
}

TEST_F(WindowTest, AMoveToAScreenOfAnotherDensityTakesTheSuggestedPlaceAndLaysOutAgain) {
  const HWND window = form_->Handle();
  SetWindowPos(form_->Button1, nullptr, 0, 0, 5, 5, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(form_->DirOut, nullptr, 0, 0, 50, 10, SWP_NOZORDER | SWP_NOACTIVATE);
  // The message names another density than the screen's; the window's own, as the
  // system reports it, is what counts.
  const Scale scaled = ScreenScale();
  const int named = scaled.dpi == 96 ? 144 : 96;
  RECT suggested{100, 50, 700, 600};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(named, named), reinterpret_cast<LPARAM>(&suggested));

  RECT frame{};
  GetWindowRect(window, &frame);
  EXPECT_EQ(frame.left, 100);
  EXPECT_EQ(frame.top, 50);
  ExpectLayout(*form_, scaled);
}

TEST_F(WindowTest, Button1ConvertsTheBookWithTheBusyPanelUpUntilTheCompletionBoxCloses) {
  TempFolder folder("folian-convert");
  os::WriteWholeFile(folder.Path() + "book.txt", Book(2 * 9216 + 100));
  form_->SetFNameEditText(folder.Path() + "book.txt");
  form_->SetDirOutText(folder.Path() + "out");

  const std::vector<Box> boxes = Convert();

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kCompletionText);
  EXPECT_EQ(boxes[0].caption, application_->Title());
  EXPECT_EQ(boxes[0].caption, "folian_window_tests");
  EXPECT_FALSE(boxes[0].formEnabled);
  EXPECT_TRUE(boxes[0].busyVisible);
  EXPECT_EQ(boxes[0].progressMax, 3);
  EXPECT_EQ(boxes[0].progressPosition, 2);
  EXPECT_FALSE(IsWindowVisible(form_->PWait));
  EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
  for (const char* page : {"text0.wml", "text1.wml", "text2.wml"}) {
    EXPECT_FALSE(os::ReadWholeFile(folder.Path() + "out\\" + page).empty()) << page;
  }
  EXPECT_THROW(os::ReadWholeFile(folder.Path() + "out\\text3.wml"), folian::EFOpenError);
}

TEST_F(WindowTest, TheBookCanBeReplacedWhileTheCompletionBoxIsUp) {
  TempFolder folder("folian-let-go");
  const std::string book = folder.Path() + "book.txt";
  os::WriteWholeFile(book, Book(2 * 9216 + 100));
  form_->SetFNameEditText(book);
  form_->SetDirOutText(folder.Path() + "out");
  const std::string replacement = "\xCD\xEE\xE2\xE0\xFF \xEA\xED\xE8\xE3\xE0\r\n";
  DWORD openError = ERROR_SUCCESS;
  bool written = false;

  const std::vector<Box> boxes = Convert([&] {
    // Shared with no one: the open fails while anyone else still holds the book open.
    const win::ScopedHandle file(
        CreateFileW(Widen(book).c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
      openError = GetLastError();
      return;
    }
    DWORD count = 0;
    written = WriteFile(file.get(), replacement.data(), static_cast<DWORD>(replacement.size()), &count, nullptr) &&
              count == replacement.size();
  });

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kCompletionText);
  EXPECT_EQ(openError, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(written);
  // Equal only when the whole book is the replacement; a failure shows no more than the start.
  const std::string after = os::ReadWholeFile(book);
  EXPECT_EQ(after.substr(0, 64), replacement) << after.size() << " bytes";
  EXPECT_FALSE(IsWindowVisible(form_->PWait));
  EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
  for (const char* page : {"text0.wml", "text1.wml", "text2.wml"}) {
    EXPECT_FALSE(os::ReadWholeFile(folder.Path() + "out\\" + page).empty()) << page;
  }
}

TEST_F(WindowTest, AMissingFileIsShownByTheErrorDisplayAndTheWindowStaysUsable) {
  TempFolder folder("folian-missing");
  const std::string missing = folder.Path() + "missing.txt";
  form_->SetFNameEditText(missing);
  form_->SetDirOutText(folder.Path() + "out");

  std::vector<Box> boxes = Convert();

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Cannot open file " + missing + ".");
  EXPECT_EQ(boxes[0].caption, application_->Title());
  EXPECT_FALSE(boxes[0].busyVisible);
  EXPECT_FALSE(boxes[0].formEnabled);
  EXPECT_FALSE(IsWindowVisible(form_->PWait));
  EXPECT_FALSE(os::DirectoryExists(folder.Path() + "out"));
  EXPECT_EQ(form_->FNameEditText(), missing);

  os::WriteWholeFile(missing, Book(10));
  boxes = Convert();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kCompletionText);
}

TEST_F(WindowTest, AFailedWriteLeavesTheEarlierPagesAndHidesTheBusyPanel) {
  TempFolder folder("folian-write");
  os::WriteWholeFile(folder.Path() + "book.txt", Book(3 * 9216));
  ASSERT_TRUE(os::CreateSingleDirectory(folder.Path() + "out"));
  ASSERT_TRUE(os::CreateSingleDirectory(folder.Path() + "out\\text1.wml"));  // in the way of page 1
  form_->SetFNameEditText(folder.Path() + "book.txt");
  form_->SetDirOutText(folder.Path() + "out");

  const std::vector<Box> boxes = Convert();

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("Cannot create file ", 0), 0u) << boxes[0].text;
  EXPECT_TRUE(boxes[0].text.ends_with("text1.wml.")) << boxes[0].text;
  EXPECT_FALSE(boxes[0].busyVisible);  // hidden on the way out, before the error display
  EXPECT_FALSE(IsWindowVisible(form_->PWait));
  EXPECT_FALSE(os::ReadWholeFile(folder.Path() + "out\\text0.wml").empty());
  EXPECT_THROW(os::ReadWholeFile(folder.Path() + "out\\text2.wml"), folian::EFOpenError);
}

TEST_F(WindowTest, ABookAmongItsOwnPagesIsRefusedByTheErrorDisplay) {
  TempFolder folder("folian-book-in-out");
  ASSERT_TRUE(os::CreateSingleDirectory(folder.Path() + "out"));
  const std::string book = folder.Path() + "out\\text0.wml";
  os::WriteWholeFile(book, Book(2 * 9216));
  form_->SetFNameEditText(book);
  form_->SetDirOutText(folder.Path() + "out");

  const std::vector<Box> boxes = Convert();

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The book " + book + " is among the pages to be written to " + folder.Path() +
                               "out; it would be overwritten.");
  EXPECT_FALSE(IsWindowVisible(form_->PWait));
  EXPECT_EQ(os::ReadWholeFile(book), Book(2 * 9216));
  EXPECT_THROW(os::ReadWholeFile(folder.Path() + "out\\text1.wml"), folian::EFOpenError);
}

TEST_F(WindowTest, AFolderThatAnotherRunWritesIntoIsRefusedByTheErrorDisplay) {
  TempFolder folder("folian-busy");
  os::WriteWholeFile(folder.Path() + "book.txt", Book(2 * 9216));
  ASSERT_TRUE(os::CreateSingleDirectory(folder.Path() + "out"));
  os::FolderLocks otherRun;
  otherRun.Hold(folder.Path() + "out");
  form_->SetFNameEditText(folder.Path() + "book.txt");
  form_->SetDirOutText(folder.Path() + "out");

  const std::vector<Box> boxes = Convert();

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "another run is writing into " + folder.Path() + "out.");
  EXPECT_FALSE(IsWindowVisible(form_->PWait));
  EXPECT_THROW(os::ReadWholeFile(folder.Path() + "out\\text0.wml"), folian::EFOpenError);
}

TEST_F(WindowTest, TheErrorDisplayShowsFailuresOfHandlersButNotTheSilentAbort) {
  std::vector<std::string> texts;
  DialogWatcher watcher([&](HWND box) {
    texts.push_back(WindowTextUtf8(GetDlgItem(box, 0xFFFF)));
    Press(box, IDOK);
  });
  try {
    throw EAbort();
  } catch (...) {
    application_->HandleException();
  }
  try {
    throw folian::Exception("Boom");
  } catch (...) {
    application_->HandleException();
  }
  EXPECT_EQ(texts, std::vector<std::string>{"Boom."});
}

TEST_F(WindowTest, TheOpenDialogOpensWithItsSettingsAndACancelChangesNothing) {
  form_->SetFNameEditText("C:\\no such folder\\book.txt");
  std::string title;
  std::vector<std::string> filters;
  int selectedFilter = -1;
  bool readOnlyShown = true;
  DialogWatcher watcher([&](HWND dialog) {
    Later(100, [&, dialog] {
      title = WindowTextUtf8(dialog);
      const HWND types = GetDlgItem(dialog, cmb1);
      for (int i = 0; i < SendMessageW(types, CB_GETCOUNT, 0, 0); ++i) {
        std::wstring item(static_cast<std::size_t>(SendMessageW(types, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        item.resize(
            static_cast<std::size_t>(SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
        filters.push_back(Narrow(item));
      }
      selectedFilter = static_cast<int>(SendMessageW(types, CB_GETCURSEL, 0, 0));
      const HWND readOnly = GetDlgItem(dialog, chx1);
      readOnlyShown = readOnly && IsWindowVisible(readOnly);
      Press(dialog, IDCANCEL);
      return true;
    });
  });
  SendMessageW(ButtonOf(form_->FNameEdit), BM_CLICK, 0, 0);

  EXPECT_EQ(watcher.Count(), 1);
  EXPECT_EQ(title, "Выберите текстовой файл в формате WIN1251");
  EXPECT_EQ(filters, (std::vector<std::string>{"Текстовые файлы (*.txt)", "Все файлы (*.*)"}));
  EXPECT_EQ(selectedFilter, 0);
  EXPECT_FALSE(readOnlyShown);
  EXPECT_EQ(form_->FNameEditText(), "C:\\no such folder\\book.txt");
  EXPECT_EQ(GetFocus(), form_->FNameEdit);
}

TEST_F(WindowTest, AChosenPathWithASpaceIsShownInQuotesAndReadWithout) {
  TempFolder folder("folian-open");
  const std::string book = folder.Path() + "war and peace.txt";
  os::WriteWholeFile(book, Book(10));
  DialogWatcher watcher([&](HWND dialog) {
    Later(100, [&, dialog] {
      SetDlgItemTextW(dialog, cmb13, Widen(book).c_str());
      Press(dialog, IDOK);
      return true;
    });
  });
  SendMessageW(ButtonOf(form_->FNameEdit), BM_CLICK, 0, 0);

  EXPECT_EQ(form_->FNameEditText(), "\"" + book + "\"");
  EXPECT_EQ(form_->FileName(), book);
}

TEST_F(WindowTest, AltDownOpensTheDialogWhileEnterAndEscDoNothing) {
  form_->SetFNameEditText("book.txt");
  DialogWatcher watcher([&](HWND dialog) {
    Later(100, [dialog] {
      Press(dialog, IDCANCEL);
      return true;
    });
  });
  SetFocus(form_->FNameEdit);
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    PostMessageW(form_->FNameEdit, WM_KEYDOWN, key, 1);
    application_->ProcessMessages();
  }
  EXPECT_EQ(watcher.Count(), 0);
  SendMessageW(form_->FNameEdit, WM_SYSKEYDOWN, VK_DOWN, 1 | (1 << 29));
  EXPECT_EQ(watcher.Count(), 1);
  SendMessageW(form_->DirOut, WM_SYSKEYDOWN, VK_DOWN, 1 | (1 << 29));
  EXPECT_EQ(watcher.Count(), 2);
  EXPECT_EQ(form_->FNameEditText(), "book.txt");
  EXPECT_TRUE(IsWindowVisible(form_->Handle()));
}

TEST_F(WindowTest, TheFolderDialogStartsAtTheBoxsFolderAndSetsTheChoiceWithoutATrailingBackslash) {
  TempFolder folder("folian-browse");
  const std::string chosen = folder.Path() + "pages";
  ASSERT_TRUE(os::CreateSingleDirectory(chosen));
  std::string text;
  // Notes the dialog's text, then presses `button`.
  auto answer = [&](int button) {
    return DialogWatcher([&, button](HWND dialog) {
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == L"Static" && !WindowText(child).empty()) text = WindowTextUtf8(child);
      }
      // The tree fills and selects the start folder on its own; give it time.
      Later(1500, [dialog, button] {
        Press(dialog, button);
        return true;
      });
    });
  };
  form_->SetDirOutText(chosen + "\\");
  {
    auto watcher = answer(IDCANCEL);
    SendMessageW(ButtonOf(form_->DirOut), BM_CLICK, 0, 0);
    EXPECT_EQ(watcher.Count(), 1);
  }
  EXPECT_EQ(text, "Укажите каталог для WML файлов");
  EXPECT_EQ(form_->DirOutText(), chosen + "\\");
  {
    auto watcher = answer(IDOK);
    SendMessageW(ButtonOf(form_->DirOut), BM_CLICK, 0, 0);
    EXPECT_EQ(watcher.Count(), 1);
  }
  EXPECT_EQ(form_->DirOutText(), chosen);
}

// The label of the selected item in the folder dialog's tree; empty while there is none.
std::wstring SelectedFolder(HWND dialog) {
  const HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
  const auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!tree || !item) return {};
  wchar_t text[MAX_PATH] = {};
  TVITEMW tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = MAX_PATH;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  return text;
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileDialogReady(HWND dialog) { return IsWindowVisible(dialog) && GetDlgItem(dialog, cmb13); }

// The tree shows the start folder, "pages", and OK takes it.
bool FolderDialogReady(HWND dialog) {
  return SelectedFolder(dialog) == L"pages" && IsWindowEnabled(GetDlgItem(dialog, IDOK));
}

TEST_F(WindowTest, WhileADialogIsOpenTheWindowTakesNoInputAndIsActiveAgainAfterIt) {
  TempFolder folder("folian-modal");
  const std::string book = folder.Path() + "book.txt";
  const std::string chosen = folder.Path() + "chosen.txt";
  const std::string pages = folder.Path() + "pages";
  os::WriteWholeFile(book, Book(100));
  os::WriteWholeFile(chosen, Book(100));
  ASSERT_TRUE(os::CreateSingleDirectory(pages));
  // Top left, where the dialogs, moved to the bottom right, leave its controls uncovered.
  SetWindowPos(form_->Handle(), nullptr, 8, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const std::vector<HWND> clicked = {form_->Button1, ButtonOf(form_->FNameEdit), ButtonOf(form_->DirOut),
                                     form_->Button2};
  struct {
    const char* dialog;
    HWND TForm1::*edit;
    bool (*ready)(HWND);
    int button;
    std::string typed;
    std::string fileName;  // the boxes afterwards
    std::string dirOut;
  } cases[] = {
      {"open file, OK", &TForm1::FNameEdit, FileDialogReady, IDOK, chosen, chosen, pages + "\\"},
      {"open file, Cancel", &TForm1::FNameEdit, FileDialogReady, IDCANCEL, "", book, pages + "\\"},
      {"folder, OK", &TForm1::DirOut, FolderDialogReady, IDOK, "", book, pages},
      {"folder, Cancel", &TForm1::DirOut, FolderDialogReady, IDCANCEL, "", book, pages + "\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    form_->SetFNameEditText(book);
    form_->SetDirOutText(pages + "\\");

    const HeldDialog held = Hold(ButtonOf(form_->*c.edit), c.ready, clicked, c.button, c.typed);

    EXPECT_FALSE(held.formEnabled);
    ASSERT_TRUE(held.clearOfClicks);
    EXPECT_TRUE(held.openAfterClicks);
    EXPECT_EQ(held.released.size(), clicked.size());
    for (HWND control : clicked) {
      EXPECT_EQ(std::count(held.released.begin(), held.released.end(), control), 0) << WindowTextUtf8(control);
    }
    EXPECT_EQ(held.others, std::vector<std::string>{});  // no completion box, no second dialog
    EXPECT_FALSE(FileExists(pages + "\\text0.wml"));     // no conversion
    application_->ProcessMessages();
    EXPECT_FALSE(application_->Terminated());  // Button2 did not close the window
    EXPECT_TRUE(IsWindowVisible(form_->Handle()));
    EXPECT_TRUE(IsWindowEnabled(form_->Handle()));
    EXPECT_EQ(GetActiveWindow(), form_->Handle());
    EXPECT_EQ(form_->FileName(), c.fileName);
    EXPECT_EQ(form_->DirOutText(), c.dirOut);
  }
}

}  // namespace
}  // namespace folian::app
