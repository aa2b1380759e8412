#include "EditButton.h"

#include <commctrl.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "Application.h"

namespace folian::app {
namespace {

constexpr UINT_PTR kEditSubclass = 1;
constexpr UINT_PTR kButtonSubclass = 2;

// k black, w white, y yellow, o dark yellow; "." is transparent.
constexpr std::array<std::string_view, 12> kFolderGlyph = {
    "..............",
    ".kkkk.........",
    "kwwwwk........",
    "kwyyywkkkkkk..",
    "kwyyyyyyyyyk..",
    "kwyykkkkkkkkkk",
    "kwykoooooooook",
    "kwkoooooooook.",
    "kykoooooooook.",
    "kkoooooooook..",
    "kkkkkkkkkkkk..",
    "..............",
};
constexpr int kGlyphWidth = 14;
constexpr int kGlyphHeight = static_cast<int>(kFolderGlyph.size());

constexpr std::uint32_t GlyphColour(char c) {
  switch (c) {
    case 'w': return 0xFFFFFF;
    case 'y': return 0xFFFF00;
    case 'o': return 0x808000;
    default: return 0x000000;
  }
}

struct EditButtonState {
  HWND button = nullptr;
  std::function<void()> onClick;
  bool clickingEdit = false;  // a mouse press into the edit box is under way
};

void Click(HWND edit, EditButtonState& state) {
  SetFocus(edit);
  if (state.onClick) state.onClick();
  SetFocus(edit);
}

LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data);

constexpr wchar_t kStateProperty[] = L"FolianEditButton";

EditButtonState* StateOf(HWND edit) { return static_cast<EditButtonState*>(GetPropW(edit, kStateProperty)); }

LRESULT CALLBACK ButtonProc(HWND button, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  const auto edit = reinterpret_cast<HWND>(data);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(edit);
      break;
    case kReflectedCommand:
      if (HIWORD(wParam) != BN_CLICKED) break;
      return Guarded([&]() -> LRESULT {
        if (EditButtonState* state = StateOf(edit)) Click(edit, *state);
        return 1;
      }, 1);
    case WM_NCDESTROY:
      RemoveWindowSubclass(button, ButtonProc, kButtonSubclass);
      break;
  }
  return DefSubclassProc(button, msg, wParam, lParam);
}

LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* state = reinterpret_cast<EditButtonState*>(data);
  return Guarded([&]() -> LRESULT {
    switch (msg) {
      case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN && (lParam & (1 << 29))) {
          Click(edit, *state);
          return 0;
        }
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        state->clickingEdit = true;
        const LRESULT result = DefSubclassProc(edit, msg, wParam, lParam);
        state->clickingEdit = false;
        return result;
      }
      case WM_SETFOCUS: {
        const LRESULT result = DefSubclassProc(edit, msg, wParam, lParam);
        if (!state->clickingEdit) SendMessageW(edit, EM_SETSEL, 0, -1);
        return result;
      }
      case WM_NCDESTROY:
        RemoveWindowSubclass(edit, EditProc, kEditSubclass);
        RemovePropW(edit, kStateProperty);
        delete state;
        return DefSubclassProc(edit, msg, wParam, lParam);
    }
    return DefSubclassProc(edit, msg, wParam, lParam);
  });
}

}  // namespace

void AttachEditButton(HWND edit, HICON glyph, std::function<void()> onClick) {
  // The button covers the right end of the box's client area.
  RECT client{};
  GetClientRect(edit, &client);
  POINT origin{client.right - kEditButtonWidth, 0};
  const HWND parent = GetParent(edit);
  MapWindowPoints(edit, parent, &origin, 1);
  auto* state = new EditButtonState{nullptr, std::move(onClick), false};
  state->button = CreateWindowExW(0, L"Button", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_ICON, origin.x,
                                  origin.y, kEditButtonWidth, client.bottom, parent, nullptr, GetModuleHandleW(nullptr),
                                  nullptr);
  if (!state->button || !SetWindowSubclass(edit, EditProc, kEditSubclass, reinterpret_cast<DWORD_PTR>(state))) {
    if (state->button) DestroyWindow(state->button);
    delete state;
    throw folian::Exception("Cannot create the edit box's button");
  }
  SetPropW(edit, kStateProperty, state);
  const HWND above = GetWindow(edit, GW_HWNDPREV);
  SetWindowPos(state->button, above ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowSubclass(state->button, ButtonProc, kButtonSubclass, reinterpret_cast<DWORD_PTR>(edit));
  SendMessageW(state->button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(glyph));
  // Typed text stops short of the button.
  SendMessageW(edit, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, kEditButtonWidth + 2));
}

HWND EditButtonOf(HWND edit) {
  const EditButtonState* state = StateOf(edit);
  return state ? state->button : nullptr;
}

HICON CreateFolderGlyph() {
  std::array<std::uint32_t, kGlyphWidth * kGlyphHeight> colour{};
  std::array<std::uint8_t, 2 * kGlyphHeight> mask{};  // rows of 16 bits; 1 is transparent
  for (int y = 0; y < kGlyphHeight; ++y) {
    static_assert(kFolderGlyph[0].size() == kGlyphWidth);
    for (int x = 0; x < kGlyphWidth; ++x) {
      const char c = kFolderGlyph[y][x];
      if (c == '.') {
        mask[2 * y + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      } else {
        colour[y * kGlyphWidth + x] = GlyphColour(c) | 0xFF000000;
      }
    }
    mask[2 * y + 1] |= 0x03;  // the two pad bits of each row
  }
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = CreateBitmap(kGlyphWidth, kGlyphHeight, 1, 32, colour.data());
  info.hbmMask = CreateBitmap(kGlyphWidth, kGlyphHeight, 1, 1, mask.data());
  const HICON icon = CreateIconIndirect(&info);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return icon;
}

}  // namespace folian::app
