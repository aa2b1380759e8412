#include "FolianMain.h"

#include <commctrl.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "Application.h"
#include "Dpi.h"
#include "EditButton.h"
#include "Os.h"
#include "WindowRules.h"

namespace folian::app {

TForm1* Form1 = nullptr;

namespace {

enum class Kind { Label, Edit, Panel, ProgressBar, Bevel, Button };

constexpr int kNoTab = -1;

struct ControlRow {
  HWND TForm1::*field;
  HWND TForm1::*parent;  // null: the window itself
  Kind kind;
  int left, top, width, height;
  int tabOrder;
  std::string_view text;
};

// The window's layout at 96 pixels per inch and a text height of 13 pixels. Controls are
// created in this order; the later of two overlapping panels lies above only by tab order.
constexpr int kDesignTextHeight = 13;
constexpr std::string_view kCaption = "Конвертер книг в WML формат";
constexpr SIZE kClientSize{335, 219};
constexpr POINT kDesignedOrigin{192, 107};
constexpr std::string_view kCredit = "Folian 1.0 — книги для телефонов с WAP";
constexpr ControlRow kLayout[] = {
    {&TForm1::Label1, nullptr, Kind::Label, 16, 14, 146, 13, kNoTab, "Имя файла для конвертации"},
    {&TForm1::FNameEdit, nullptr, Kind::Edit, 15, 30, 306, 21, 0, ""},
    {&TForm1::Label2, nullptr, Kind::Label, 16, 70, 156, 13, kNoTab, "Каталог для выходных файлов"},
    {&TForm1::DirOut, nullptr, Kind::Edit, 15, 86, 306, 21, 1, ""},
    {&TForm1::PInfo, nullptr, Kind::Panel, 15, 128, 306, 36, 5, kCredit},
    {&TForm1::PWait, nullptr, Kind::Panel, 15, 128, 306, 36, 4, ""},
    {&TForm1::Label3, &TForm1::PWait, Kind::Label, 8, 12, 43, 13, kNoTab, "Ждите..."},
    {&TForm1::Progress, &TForm1::PWait, Kind::ProgressBar, 55, 9, 241, 21, 0, ""},
    {&TForm1::Bevel1, nullptr, Kind::Bevel, 0, 177, 334, 4, kNoTab, ""},
    {&TForm1::Button1, nullptr, Kind::Button, 44, 189, 121, 25, 2, "Конвертировать"},
    {&TForm1::Button2, nullptr, Kind::Button, 170, 189, 121, 25, 3, "Выход"},
};
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL

constexpr std::string_view kOpenDialogTitle = "Выберите текстовой файл в формате WIN1251";
constexpr std::string_view kOpenDialogFilter = "Текстовые файлы (*.txt)|*.txt|Все файлы (*.*)|*.*";
constexpr std::string_view kOpenDialogDefaultExt = "*.txt";
constexpr std::string_view kFolderDialogText = "Укажите каталог для WML файлов";

struct ClassAndStyle {
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
};

ClassAndStyle ClassFor(Kind kind) {
  switch (kind) {
    case Kind::Label: return {L"Static", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
    case Kind::Edit:
      return {L"Edit", WS_TABSTOP | WS_CLIPSIBLINGS | ES_LEFT | ES_AUTOHSCROLL | ES_OEMCONVERT, WS_EX_CLIENTEDGE};
    case Kind::Panel:
      return {L"Static", SS_OWNERDRAW | SS_NOPREFIX | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
    case Kind::ProgressBar: return {PROGRESS_CLASSW, PBS_SMOOTH, 0};
    case Kind::Bevel: return {L"Static", SS_OWNERDRAW, 0};
    case Kind::Button: return {L"Button", WS_TABSTOP | BS_PUSHBUTTON, 0};
  }
  return {L"Static", 0, 0};
}

// A one-pixel frame: `topLeft` above and at the left, `bottomRight` below and at the
// right; `rect` shrinks by that pixel.
void Frame3D(HDC dc, RECT& rect, int topLeft, int bottomRight) {
  const HBRUSH light = GetSysColorBrush(topLeft);
  const HBRUSH dark = GetSysColorBrush(bottomRight);
  RECT line{rect.left, rect.top, rect.right, rect.top + 1};
  FillRect(dc, &line, light);
  line = {rect.left, rect.top, rect.left + 1, rect.bottom};
  FillRect(dc, &line, light);
  line = {rect.left, rect.bottom - 1, rect.right, rect.bottom};
  FillRect(dc, &line, dark);
  line = {rect.right - 1, rect.top, rect.right, rect.bottom};
  FillRect(dc, &line, dark);
  InflateRect(&rect, -1, -1);
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string TextOf(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return Narrow(text);
}

void SetTextOf(HWND hwnd, const std::string& text) { SetWindowTextW(hwnd, Widen(text).c_str()); }

}  // namespace

TForm1::TForm1() {
  openDialog_.title = kOpenDialogTitle;
  openDialog_.filter = kOpenDialogFilter;
  openDialog_.defaultExt = kOpenDialogDefaultExt;
  folderDialog_.text = kFolderDialogText;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  CreateControls();
  CreateFormStorage();
}

// OnDestroy runs here, while the controls and FormStorage1 still exist.
TForm1::~TForm1() { DestroyHandle(); }

void TForm1::CreateFormStorage() {
  settings::FormBindings bindings{
      "TForm1",
      [] { return Application ? Application->Handle() : nullptr; },
      [this] { return IsMainWindow() || !Application || !Application->MainForm(); },
      [this] { return Position(); },
      [this](TPosition position) { SetPosition(position); },
      [this](settings::TWindowState state) { SetWindowState(state); },
      [](const std::string& message) {
        if (Application) Application->ShowException(folian::Exception(message));
      },
      settings::PublishedTexts({
          {"FNameEdit", "Text", [this] { return FNameEditText(); },
           [this](const std::string& text) { SetFNameEditText(text); }},
          {"DirOut", "Text", [this] { return DirOutText(); }, [this](const std::string& text) { SetDirOutText(text); }},
      })};
  storageWindow_ = std::make_unique<settings::HwndFormWindow>(Handle(), std::move(bindings));
  FormStorage1 = std::make_unique<settings::TFormStorage>(*storageWindow_, settingsStore_);
  FormStorage1->IniFileName = "\\Software\\Quenbry\\Folian\\1.0";
  FormStorage1->StoredProps = {"FNameEdit.Text", "DirOut.Text"};
  FormStorage1->Loaded();
  // The window has no handlers of its own for these three events.
  OnShow = [this] { FormStorage1->FormShow(); };
  OnCloseQuery = [this](bool& canClose) {
    if (canClose) FormStorage1->FormCloseQuery();
  };
  OnDestroy = [this] { FormStorage1->FormDestroy(); };
}

namespace {

// A label's size follows its text: where a substitute font draws the text wider or
// taller than the layout's room for it, the label grows to show it whole.
void GrowToText(HWND label, HFONT font) {
  wchar_t text[128];
  const int length = GetWindowTextW(label, text, static_cast<int>(std::size(text)));
  SIZE extent{};
  {
    const win::ScopedGetDC dc(label);
    const win::ScopedSelectObject selected(dc, font);
    GetTextExtentPoint32W(dc, text, length, &extent);
  }
  RECT rect{};
  GetClientRect(label, &rect);
  if (extent.cx > rect.right || extent.cy > rect.bottom)
    SetWindowPos(label, nullptr, 0, 0, std::max<int>(extent.cx, rect.right), std::max<int>(extent.cy, rect.bottom),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// "MS Sans Serif" 8 pt at `dpi` pixels per inch, and its text height there (the design's
// own at 96). Asked for with the Cyrillic character set, so that a system whose own code
// page lacks Cyrillic substitutes a font that has it instead of drawing the texts as bars.
std::pair<win::ScopedFont, int> WindowFontAt(int dpi) {
  win::ScopedFont font(CreateFontW(-MulDiv(11, dpi, kDesignDpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif"));
  int textHeight = kDesignTextHeight;
  if (dpi != kDesignDpi) {
    const win::ScopedGetDC screen(nullptr);
    const win::ScopedSelectObject selected(screen, font.get());
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(screen, &metrics)) textHeight = metrics.tmHeight;
  }
  return {std::move(font), textHeight};
}

}  // namespace

void TForm1::CreateControls() {
  // Made at the design's size, then laid out for the window's density by ScaleTo.
  CreateHandle(L"TForm1", std::string(kCaption), kDesignedOrigin.x, kDesignedOrigin.y, kClientSize);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  int id = kFirstControlId;
  for (const ControlRow& row : kLayout) {
    const ClassAndStyle cls = ClassFor(row.kind);
    const DWORD visible = row.field == &TForm1::PWait ? 0 : WS_VISIBLE;
    const HWND parent = row.parent ? this->*row.parent : Handle();
    const HWND hwnd = CreateWindowExW(cls.exStyle, cls.className, Widen(row.text).c_str(),
                                      WS_CHILD | visible | cls.style, row.left, row.top, row.width, row.height, parent,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id++)), instance, nullptr);
    if (!hwnd) throw folian::Exception("Cannot create the window's controls");
    this->*row.field = hwnd;
  }
  // Stacking order follows tab order, which is what Tab walks and what puts PWait above PInfo.
  HWND previous = HWND_TOP;
  for (int order = 0; order < static_cast<int>(std::size(kLayout)); ++order) {
    for (const ControlRow& row : kLayout) {
      if (row.tabOrder != order || row.parent) continue;
      SetWindowPos(this->*row.field, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      previous = this->*row.field;
    }
  }
  SendMessageW(Progress, PBM_SETRANGE32, 0, 100);
  SendMessageW(Progress, PBM_SETPOS, 0, 0);
  fNameEditButton_.Attach(FNameEdit, [this] { FNameEditButtonClick(); });
  dirOutButton_.Attach(DirOut, [this] { DirOutButtonClick(); });
  OnClick(Button1, [this] { Button1Click(); });
  OnClick(Button2, [this] { Button2Click(); });
  OnClick(fNameEditButton_.Button(), [this] { fNameEditButton_.Click(); });
  OnClick(dirOutButton_.Button(), [this] { dirOutButton_.Click(); });

  ScaleTo(WindowDpi(Handle(), ScreenDpi()));
  // The designed position scales with the layout as well.
  SetWindowPos(Handle(), nullptr, Scaled(kDesignedOrigin.x), Scaled(kDesignedOrigin.y), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TForm1::Scaled(int value) const noexcept { return MulDiv(value, textHeight_, kDesignTextHeight); }

void TForm1::ScaleTo(int dpi) {
  auto [font, textHeight] = WindowFontAt(dpi);
  textHeight_ = textHeight;
  const bool visible = IsWindowVisible(Handle()) != FALSE;
  SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  for (const ControlRow& row : kLayout) {
    const HWND hwnd = this->*row.field;
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    SetWindowPos(hwnd, nullptr, Scaled(row.left), Scaled(row.top), Scaled(row.width), Scaled(row.height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (row.kind == Kind::Label) GrowToText(hwnd, font.get());
  }
  win::ScopedIcon glyph = CreateFolderGlyph({Scaled(kFolderGlyphSize.cx), Scaled(kFolderGlyphSize.cy)});
  fNameEditButton_.Layout(Scaled(kEditButtonWidth), glyph.get());
  dirOutButton_.Layout(Scaled(kEditButtonWidth), glyph.get());
  // The previous font and picture go only now that no control uses them any more.
  font_ = std::move(font);
  folderGlyph_ = std::move(glyph);
  SetClientSize({Scaled(kClientSize.cx), Scaled(kClientSize.cy)});
  if (visible) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// The window's run (RunOptions' defaults): the box's one book in Windows-1251, the folder
// text trimmed, the folder left as the run leaves it.
void TForm1::Button1Click() { folian::RunBatch(*this, {FileName()}, folian::RunOptions{}); }

void TForm1::Button2Click() { Close(); }

std::string TForm1::FNameEditText() const { return TextOf(FNameEdit); }
void TForm1::SetFNameEditText(const std::string& text) { SetTextOf(FNameEdit, text); }
std::string TForm1::DirOutText() const { return TextOf(DirOut); }
void TForm1::SetDirOutText(const std::string& text) { SetTextOf(DirOut, text); }

std::string TForm1::FNameEditFileName() const { return FileNameFromText(FNameEditText(), FileExists); }

void TForm1::FNameEditButtonClick() {
  const std::string name = FNameEditFileName();
  if (IsValidFileName(name)) {
    const std::string folder(FolderPart(name));
    if (!folder.empty() && os::DirectoryExists(folder)) openDialog_.initialDir = folder;
    openDialog_.fileName = name.ends_with('\\') || name.ends_with(':') ? std::string() : name;
  }
  if (!openDialog_.Execute(Application->Handle())) return;
  SetFNameEditText(QuotedIfSpaced(openDialog_.fileName));
  openDialog_.initialDir = FolderPart(openDialog_.fileName);
}

void TForm1::DirOutButtonClick() {
  // The dialog opens at the box's folder, else the one chosen last, else the root.
  const std::string typed = DirOutText();
  const std::string& candidate = typed.empty() ? lastFolder_ : typed;
  const std::string start = os::DirectoryExists(candidate) ? candidate : std::string(1, '\\');
  std::string chosen;
  if (!folderDialog_.Execute(Application->Handle(), start, chosen)) return;
  lastFolder_ = WithoutTrailingBackslash(chosen);
  SetDirOutText(lastFolder_);
}

std::string TForm1::FileName() { return FNameEditFileName(); }

std::string TForm1::OutputFolder() { return DirOutText(); }

void TForm1::RunStarted(int pages) {
  SendMessageW(Progress, PBM_SETRANGE32, 0, pages);
  ShowWindow(PWait, SW_SHOW);
  RedrawWindow(PWait, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT bar{};
  GetClientRect(Progress, &bar);
  barWidth_ = bar.right - bar.left;
  progressMax_ = pages;
  shownPosition_ = shownFill_ = -1;
}

void TForm1::PagesWritten(int written) {
  // Painting the bar costs more than writing many pages (under Wine a paint is a few
  // milliseconds, more on a busy machine), and a long book moves the bar by a pixel only
  // every few pages: paint when the filled width changes, at most ten times a second.
  constexpr ULONGLONG kPaintEvery = 100;
  const int fill = progressMax_ > 0 ? MulDiv(written, barWidth_, progressMax_) : 0;
  const ULONGLONG now = GetTickCount64();
  if (shownFill_ >= 0 && (fill == shownFill_ || now - shownAt_ < kPaintEvery)) return;
  shownFill_ = fill;
  shownAt_ = now;
  ShowProgress(written);
}

void TForm1::ShowProgress(int position) {
  // A themed bar glides towards a higher position on timer ticks, which do not come while
  // a run holds the thread; a step back is drawn at once.
  if (position < progressMax_) SendMessageW(Progress, PBM_SETPOS, position + 1, 0);
  SendMessageW(Progress, PBM_SETPOS, position, 0);
  RedrawWindow(Progress, nullptr, nullptr, RDW_UPDATENOW);  // the panel's label was drawn at the start
  shownPosition_ = position;
}

void TForm1::RunFinished(int pages) {
  // The bar stands at the last page, as it did while that page was written.
  if (pages > 0 && shownPosition_ != pages - 1) ShowProgress(pages - 1);
  Application->ShowMessageBox(std::string(kCompletionText), Application->Title(), MB_OK | MB_ICONINFORMATION);
}

void TForm1::RunEnded() noexcept { ShowWindow(PWait, SW_HIDE); }

void TForm1::DrawPanel(const DRAWITEMSTRUCT& item) const {
  RECT rect = item.rcItem;
  if (item.hwndItem == Bevel1) {
    Frame3D(item.hDC, rect, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    FillRect(item.hDC, &rect, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  Frame3D(item.hDC, rect, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
  Frame3D(item.hDC, rect, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  FillRect(item.hDC, &rect, GetSysColorBrush(COLOR_BTNFACE));
  const std::wstring text = Widen(TextOf(item.hwndItem));
  if (text.empty()) return;
  const win::ScopedSelectObject selected(item.hDC, font_.get());
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(COLOR_WINDOWTEXT));
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &rect,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

LRESULT TForm1::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DRAWITEM: DrawPanel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_GETDPISCALEDSIZE: {
      // Before a move to a screen of another density: the frame that the layout will have
      // there, so that the rectangle WM_DPICHANGED then suggests fits it.
      const int dpi = static_cast<int>(wParam);
      const int textHeight = WindowFontAt(dpi).second;
      const SIZE client{MulDiv(kClientSize.cx, textHeight, kDesignTextHeight),
                        MulDiv(kClientSize.cy, textHeight, kDesignTextHeight)};
      *reinterpret_cast<SIZE*>(lParam) = FrameSizeAt(client, dpi);
      return TRUE;
    }
    case WM_DPICHANGED: {
      // Moved to a screen of another density: take the suggested rectangle, then lay out
      // again for the window's own density, which keeps its top-left corner.
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(Handle(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
      ScaleTo(WindowDpi(Handle(), HIWORD(wParam)));
      return 0;
    }
  }
  return TForm::HandleMessage(msg, wParam, lParam);
}

}  // namespace folian::app
