#pragma once
// The application frame: title, hidden owner window, message loop, modal message box and
// the error display that every failure escaping a window's message handler ends in; and
// the modal scope that holds the program's windows while a box or dialog is open.
#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "BaseWindow.h"
#include "Exceptions.h"

namespace folian::app {

class TForm;

// The silent failure: it leaves a handler without any message.
class EAbort : public folian::Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

class TApplication : public BaseWindow<TApplication> {
 public:
  // Takes the title from the executable's name, loads the icon "MAINICON" and creates the
  // hidden window that bears the title and owns every other window of the program.
  TApplication();
  // Hides the windows it owns, destroys the forms (the main window last) and its own window.
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Joins a single-threaded COM apartment, which the folder-browse dialog needs.
  void Initialize();

  // Creates a form owned by the application; the first one becomes the main window.
  // `ref` is left empty when the creation fails.
  template <class Form>
  void CreateForm(Form*& ref) {
    ref = nullptr;
    auto form = std::make_unique<Form>();
    Form* created = form.get();
    AddForm(std::move(form));
    ref = created;
  }

  // Shows the main window in the show state the program was started with, then takes
  // and dispatches messages until Terminate.
  void Run();
  // Dispatches what is queued now, without waiting.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const noexcept { return terminated_; }

  void Minimize();
  void Restore();

  // A box modal for the whole program, owned by the hidden window; returns the button.
  int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags);
  // The error display: the message with the period rule, the title, a stop icon.
  void ShowException(const std::exception& failure);
  // Called from a catch block: cancels any mouse capture and shows the current exception
  // (nothing for EAbort).
  void HandleException() noexcept;

  const std::string& Title() const noexcept { return title_; }
  HICON Icon() const noexcept { return icon_; }
  TForm* MainForm() const noexcept { return mainForm_; }

 private:
  friend class BaseWindow<TApplication>;

  void AddForm(std::unique_ptr<TForm> form);
  void ProcessMessage(MSG& msg);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  std::string title_;
  HICON icon_ = nullptr;
  bool comInitialized_ = false;
  bool terminated_ = false;
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
};

// The one application object of the process.
extern TApplication* Application;

// What makes a box or dialog modal for the whole program: for the life of the object the
// thread's other visible windows are disabled, all but `except` (the box's owner, which
// the box disables itself); at the end they are enabled again and the window that was
// active is activated again, however the box ended.
class ModalScope {
 public:
  explicit ModalScope(HWND except);
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
  // The window that was active when the box opened.
  HWND Active() const noexcept { return active_; }

 private:
  HWND active_;
  std::vector<HWND> disabled_;
};

}  // namespace folian::app
