#pragma once
// A top-level window of the program, owned by the application's hidden window. It has
// three events that a settings storage can take over: show, close query and destroy.
#include <windows.h>

#include <functional>
#include <map>
#include <string>

#include "BaseWindow.h"
#include "FormWindow.h"

namespace folian::app {

// The start-position modes and window states, the same as the settings storage reads and sets.
using settings::TPosition;
using settings::TWindowState;

class TForm : public BaseWindow<TForm> {
 public:
  TForm() = default;
  virtual ~TForm();
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // Before the window is first on screen and before its centring on the desktop.
  std::function<void()> OnShow;
  // Every close goes through it; setting `canClose` to false keeps the window open.
  std::function<void(bool& canClose)> OnCloseQuery;
  // At the window's destruction, while its handle and controls still exist.
  std::function<void()> OnDestroy;

  bool IsMainWindow() const noexcept;

  TPosition Position() const noexcept { return position_; }
  // Only records the mode; it takes effect at the next Show.
  void SetPosition(TPosition position) noexcept { position_ = position; }
  TWindowState WindowState() const noexcept { return windowState_; }
  // Shows the window in that state at once when it is already on screen.
  void SetWindowState(TWindowState state);

  // Runs OnShow, centres the window when the position mode asks for it (on the desktop, or
  // on the primary screen), then shows it; the mode is poDesigned afterwards.
  void Show();
  void Hide();
  // Asks the close query; when agreed, the main window ends the application and any
  // other window hides.
  void Close();
  bool CloseQuery();

 protected:
  // The one route of a button's command: BN_CLICKED from `button`, a child of this window,
  // runs `handler`.
  void OnClick(HWND button, std::function<void()> handler);

  // Creates the window of class `className` with a client area of the given size.
  void CreateHandle(const wchar_t* className, const std::string& caption, int left, int top, SIZE clientSize);
  // Resizes the window, keeping its top-left corner, so that its client area is `clientSize`.
  void SetClientSize(SIZE clientSize);
  // The outer size of this window around a client area of `clientSize` at `dpi`.
  static SIZE FrameSizeAt(SIZE clientSize, int dpi);
  // Runs OnDestroy once, then destroys the window. A derived form calls it first thing in
  // its destructor, so that OnDestroy still sees the whole form.
  void DestroyHandle() noexcept;
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  friend class BaseWindow<TForm>;

  void ShowInState();
  // Centres the window's frame in an area of `width` x `height` that starts at 0, 0.
  void CentreIn(int width, int height);

  HWND focused_ = nullptr;  // the control that gets the focus when the window is activated
  std::map<HWND, std::function<void()>> clickHandlers_;
  TPosition position_ = TPosition::poDesktopCenter;
  TWindowState windowState_ = TWindowState::wsNormal;
};

}  // namespace folian::app
