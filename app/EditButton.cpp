/*
 * Attaches a push button to an existing edit box by subclassing both windows, and draws the folder
 * picture for it. Attach ties the two windows to the object, and Layout, which needs them,
 * positions the button and reserves the text margin. Alt+Down in the box reaches Click directly,
 * while a mouse click on the button comes by way of the parent. Each subclass procedure clears its
 * window's handle at WM_NCDESTROY, which tells the destructor what is left to undo.
 */
#include "EditButton.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "BaseWindow.h"
#include "Exceptions.h"

namespace folian::app {
namespace {

constexpr UINT_PTR kEditSubclass = 1;
constexpr UINT_PTR kButtonSubclass = 2;

// k black, w white, y yellow, o dark yellow; "." is transparent.
constexpr std::array<std::string_view, 12> kFolderGlyph = {
    "..............", ".kkkk.........", "kwwwwk........", "kwyyywkkkkkk..", "kwyyyyyyyyyk..", "kwyykkkkkkkkkk",
    "kwykoooooooook", "kwkoooooooook.", "kykoooooooook.", "kkoooooooook..", "kkkkkkkkkkkk..", "..............",
};
constexpr int kGlyphWidth = static_cast<int>(kFolderGlyph[0].size());
constexpr int kGlyphHeight = static_cast<int>(kFolderGlyph.size());
// Ties the drawing to the size in the header, from which callers scale the picture.
static_assert(kGlyphWidth == kFolderGlyphSize.cx && kGlyphHeight == kFolderGlyphSize.cy);

// Values are 0xRRGGBB, as a 32-bit bitmap pixel holds them, not in COLORREF order. Black comes
// from the default case.
constexpr std::uint32_t GlyphColour(char c) {
  switch (c) {
    case 'w': return 0xFFFFFF;
    case 'y': return 0xFFFF00;
    case 'o': return 0x808000;
    default: return 0x000000;
  }
}

constexpr wchar_t kEditButtonProperty[] = L"FolianEditButton";

}  // namespace

EditButton::~EditButton() {
  if (edit_) {
    RemoveWindowSubclass(edit_, EditProc, kEditSubclass);
    RemovePropW(edit_, kEditButtonProperty);
  }
  if (button_ && IsWindow(button_)) RemoveWindowSubclass(button_, ButtonProc, kButtonSubclass);
}

void EditButton::Attach(HWND edit, std::function<void()> onClick) {
  win::ScopedWindow button(CreateWindowExW(0, L"Button", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_ICON, 0, 0, 0,
                                           0, GetParent(edit), nullptr, GetModuleHandleW(nullptr), nullptr));
  // Until both steps succeed the button belongs to the local `button`, so a throw destroys it and
  // leaves the members unset.
  if (!button || !SetWindowSubclass(edit, EditProc, kEditSubclass, reinterpret_cast<DWORD_PTR>(this))) {
    throw folian::Exception("Cannot create the edit box's button");
  }
  edit_ = edit;
  button_ = button.release();
  onClick_ = std::move(onClick);
  SetPropW(edit, kEditButtonProperty, this);
  const HWND above = GetWindow(edit, GW_HWNDPREV);
  // Inserting the button behind the box's upper neighbour puts it directly above the box; with no
  // neighbour it goes to the top.
  SetWindowPos(button_, above ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowSubclass(button_, ButtonProc, kButtonSubclass, reinterpret_cast<DWORD_PTR>(this));
}

void EditButton::Layout(int width, HICON glyph) {
  RECT client{};
  GetClientRect(edit_, &client);
  // The box's client coordinates become the parent's, since the button is a sibling: a client
  // width of 302 and a button of 21 give x 281 before mapping.
  POINT origin{client.right - width, 0};
  MapWindowPoints(edit_, GetParent(edit_), &origin, 1);
  SetWindowPos(button_, nullptr, origin.x, origin.y, width, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(button_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(glyph));
  // The right margin travels in the high word; the 2 extra pixels keep text off the button.
  SendMessageW(edit_, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, width + 2));
}

void EditButton::Click() {
  SetFocus(edit_);
  if (onClick_) onClick_();
  // The action may have moved the focus, for instance by opening a dialog.
  SetFocus(edit_);
}

LRESULT CALLBACK EditButton::ButtonProc(HWND button, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<EditButton*>(data);
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: SetFocus(self->edit_); break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(button, ButtonProc, kButtonSubclass);
      self->button_ = nullptr;
      break;
  }
  return DefSubclassProc(button, msg, wParam, lParam);
}

LRESULT CALLBACK EditButton::EditProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<EditButton*>(data);
  return Guarded([&]() -> LRESULT {
    switch (msg) {
      case WM_SYSKEYDOWN:
        // Bit 29 of lParam is set while Alt is held; WM_SYSKEYDOWN can also arrive without it.
        if (wParam == VK_DOWN && (lParam & (1 << 29))) {
          self->Click();
          return 0;
        }
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        // The edit box takes the focus inside its default mouse handling, so WM_SETFOCUS arrives
        // nested in this call. The flag stops that handler from selecting everything and
        // overriding the caret position clicked.
        self->clickingEdit_ = true;
        const LRESULT result = DefSubclassProc(edit, msg, wParam, lParam);
        self->clickingEdit_ = false;
        return result;
      }
      case WM_SETFOCUS: {
        const LRESULT result = DefSubclassProc(edit, msg, wParam, lParam);
        if (!self->clickingEdit_) SendMessageW(edit, EM_SETSEL, 0, -1);
        return result;
      }
      case WM_NCDESTROY:
        RemoveWindowSubclass(edit, EditProc, kEditSubclass);
        RemovePropW(edit, kEditButtonProperty);
        self->edit_ = nullptr;
        break;
    }
    return DefSubclassProc(edit, msg, wParam, lParam);
  });
}

HWND EditButtonOf(HWND edit) {
  const auto* self = static_cast<const EditButton*>(GetPropW(edit, kEditButtonProperty));
  return self ? self->Button() : nullptr;
}

win::ScopedIcon CreateFolderGlyph(SIZE size) {
  // At least one pixel each way, so the divisions and bitmaps below stay valid for a zero size.
  const int width = std::max<int>(size.cx, 1);
  const int height = std::max<int>(size.cy, 1);
  // A width of 14 needs 2 bytes a row, 21 needs 4.
  const int maskRowBytes = (width + 15) / 16 * 2;  // mask rows are padded to 16 bits
  std::vector<std::uint32_t> colour(static_cast<std::size_t>(width) * height);
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(maskRowBytes) * height, 0xFF);  // 1 is transparent
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rounding down keeps the index inside the drawing: at width 21, the last x, 20, reads
      // column 20 * 14 / 21 = 13.
      const char c = kFolderGlyph[y * kGlyphHeight / height][x * kGlyphWidth / width];
      if (c == '.') continue;
      colour[static_cast<std::size_t>(y) * width + x] = GlyphColour(c) | 0xFF000000;
      // The leftmost pixel is the highest bit: x 10 clears 0x20 in the row's second byte, making
      // that pixel opaque.
      mask[static_cast<std::size_t>(y) * maskRowBytes + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
    }
  }
  const win::ScopedBitmap colourBitmap(CreateBitmap(width, height, 1, 32, colour.data()));
  const win::ScopedBitmap maskBitmap(CreateBitmap(width, height, 1, 1, mask.data()));
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colourBitmap.get();
  info.hbmMask = maskBitmap.get();
  // CreateIconIndirect copies both bitmaps, so they can be freed on return.
  win::ScopedIcon icon(CreateIconIndirect(&info));
  if (!icon) throw folian::Exception("Cannot create the edit box's picture");
  return icon;
}

}  // namespace folian::app
