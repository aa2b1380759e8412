#pragma once
// The main window: the book file and output folder boxes, the convert and exit buttons,
// and the busy panel with the progress bar over the credit panel.
#include <windows.h>

#include <memory>
#include <string>

#include "Batch.h"
#include "Dialogs.h"
#include "EditButton.h"
#include "Form.h"
#include "FormStorage.h"
#include "HwndFormWindow.h"
#include "RegistryStore.h"
#include "ScopedWin.h"

namespace folian::app {

class TForm1 : public TForm, public folian::BatchHost {
  // What FormStorage1 works through; declared before it, so they go after it.
  settings::RegistryStore settingsStore_;
  std::unique_ptr<settings::HwndFormWindow> storageWindow_;

 public:
  TForm1();
  ~TForm1() override;

  // The controls, created with the window and destroyed with it.
  HWND FNameEdit = nullptr;
  HWND Button1 = nullptr;
  HWND DirOut = nullptr;
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  HWND Button2 = nullptr;
  HWND Bevel1 = nullptr;
  // Keeps the two boxes' texts and the window's placement in the registry.
  std::unique_ptr<settings::TFormStorage> FormStorage1;
  HWND PWait = nullptr;
  HWND Label3 = nullptr;
  HWND Progress = nullptr;
  HWND PInfo = nullptr;

  // Runs the conversion of the named book into the named folder.
  void Button1Click();
  // Closes the window, which ends the program.
  void Button2Click();

  // The two boxes' texts (UTF-8), as typed, chosen or restored.
  std::string FNameEditText() const;
  void SetFNameEditText(const std::string& text);
  std::string DirOutText() const;
  void SetDirOutText(const std::string& text);
  // The input file's name by the file-name box's rule.
  std::string FNameEditFileName() const;

  // BatchHost: the run of the box's one book shows the busy panel over the credit panel,
  // the pages on the progress bar, and ends with the completion message; a failure goes
  // on to the window's error box.
  std::string FileName() override;
  std::string OutputFolder() override;
  void RunStarted(int pages) override;
  void PagesWritten(int written) override;
  void RunFinished(int pages) override;
  void RunEnded() noexcept override;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void CreateControls();
  // Lays the window out for `dpi` pixels per inch: a font of that density, and every control,
  // the edit boxes' buttons and their picture, and the client area scaled from the layout
  // table in the ratio of the font's text height to the design's.
  void ScaleTo(int dpi);
  int Scaled(int value) const noexcept;
  void CreateFormStorage();
  void FNameEditButtonClick();
  void DirOutButtonClick();
  void DrawPanel(const DRAWITEMSTRUCT& item) const;

  win::ScopedFont font_;
  int textHeight_ = 13;  // of font_; the layout table's positions and sizes scale with it
  win::ScopedIcon folderGlyph_;
  EditButton fNameEditButton_;
  EditButton dirOutButton_;
  OpenFileDialog openDialog_;
  FolderDialog folderDialog_;
  std::string lastFolder_;  // the folder last chosen in the folder dialog

  // Sets the bar to `position` and paints the busy panel with it at once.
  void ShowProgress(int position);
  // What the bar shows during a run: the position shown last, its filled width in
  // pixels, and when it was painted, so that it is painted only when that changes and
  // at most about 30 times a second.
  int progressMax_ = 0;
  int shownPosition_ = -1;
  int shownFill_ = -1;
  int barWidth_ = 0;
  ULONGLONG shownAt_ = 0;
};

// The main window of the program.
extern TForm1* Form1;

}  // namespace folian::app
