// The main window's settings storage as the window wires it, in this process under Wine
// against a redirected HKEY_CURRENT_USER: when it saves, and how its failures are shown.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "FolianMain.h"
#include "Os.h"
#include "RegistrySandbox.h"
#include "WindowTestSupport.h"

namespace folian::app {
namespace {

using settings::testing::kSectionKey;
using settings::testing::Refuse;
using settings::testing::RegistrySandbox;
using testing::DialogWatcher;
using testing::Press;
using testing::WindowTextUtf8;

// The stored text of a value below the sandbox, without its terminating zero; "<missing>"
// when there is none, "<type N>" when it is no string.
std::string Stored(const RegistrySandbox& sandbox, const std::wstring& name) {
  const auto value = sandbox.Get(kSectionKey, name);
  if (value.type == REG_NONE) return "<missing>";
  if (value.type != REG_SZ) return "<type " + std::to_string(value.type) + ">";
  return Narrow(std::wstring_view(value.text.c_str()));
}

// One run of the program in this process: the application, its main window shown, and
// every message box answered with OK and noted as "caption: text".
class InProcessRun {
 public:
  InProcessRun()
      : watcher_([this](HWND box) {
          boxes.push_back(WindowTextUtf8(box) + ": " + WindowTextUtf8(GetDlgItem(box, 0xFFFF)));
          Press(box, IDOK);
        }) {
    application_ = std::make_unique<TApplication>();
    application_->Initialize();
    application_->CreateForm(Form1);
    form = Form1;
    form->Show();
    application_->ProcessMessages();
  }
  ~InProcessRun() { End(); }
  InProcessRun(const InProcessRun&) = delete;
  InProcessRun& operator=(const InProcessRun&) = delete;

  // Closes the window as Button2 does and takes the quit message that follows.
  void Close() {
    SendMessageW(form->Button2, BM_CLICK, 0, 0);
    application_->ProcessMessages();
  }
  // Program exit: the window and its controls are destroyed.
  void End() {
    application_.reset();
    Form1 = nullptr;
  }
  bool Terminated() const { return application_->Terminated(); }

  TForm1* form = nullptr;
  std::vector<std::string> boxes;

 private:
  DialogWatcher watcher_;
  std::unique_ptr<TApplication> application_;
};

TEST(StoredSettings, TheCloseSavesAndTheDestructionThenSavesNothing) {
  RegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.Ready());
  InProcessRun run;
  run.form->SetFNameEditText(" C:\\Книги\\книга.txt ");
  run.form->SetDirOutText("C:\\WAP");
  run.Close();
  EXPECT_TRUE(run.Terminated());
  EXPECT_EQ(Stored(sandbox, L"Visible"), "0");
  EXPECT_EQ(Stored(sandbox, L"FNameEdit_Text"), "C:\\Книги\\книга.txt");
  EXPECT_EQ(Stored(sandbox, L"DirOut_Text"), "C:\\WAP");

  run.form->SetDirOutText("C:\\other");
  run.End();
  EXPECT_EQ(Stored(sandbox, L"Visible"), "0");
  EXPECT_EQ(Stored(sandbox, L"DirOut_Text"), "C:\\WAP");
  EXPECT_EQ(run.boxes, std::vector<std::string>{});
}

TEST(StoredSettings, WithoutACloseTheDestructionSavesWhileTheBoxesStillExist) {
  RegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.Ready());
  InProcessRun run;
  run.form->SetFNameEditText("book.txt");
  run.form->SetDirOutText("C:\\WAP");
  run.End();
  EXPECT_EQ(Stored(sandbox, L"Visible"), "1");
  EXPECT_EQ(Stored(sandbox, L"FNameEdit_Text"), "book.txt");
  EXPECT_EQ(Stored(sandbox, L"DirOut_Text"), "C:\\WAP");
  EXPECT_EQ(run.boxes, std::vector<std::string>{});
}

TEST(StoredSettings, AWrongTypedValueIsShownOnceByTheErrorDisplayAndTheCloseRepairsIt) {
  RegistrySandbox sandbox;
  ASSERT_TRUE(sandbox.Ready());
  const DWORD number = 0;
  sandbox.Put(kSectionKey, L"FormVersion", REG_DWORD, &number, sizeof number);
  sandbox.PutString(kSectionKey, L"FNameEdit_Text", L"book.txt");
  {
    InProcessRun run;
    // The message ends in a quote, below the period: the error display adds none.
    EXPECT_EQ(run.boxes, std::vector<std::string>{"folian_window_tests: Invalid data type for 'FormVersion'"});
    EXPECT_EQ(run.form->FNameEditText(), "book.txt");  // the restore went on
    run.Close();
    EXPECT_TRUE(run.Terminated());
  }
  EXPECT_EQ(Stored(sandbox, L"FormVersion"), "0");
  InProcessRun next;
  EXPECT_EQ(next.boxes, std::vector<std::string>{});
  EXPECT_EQ(next.form->FNameEditText(), "book.txt");
}

TEST(StoredSettings, ARefusedSaveIsShownAtTheCloseAndAgainAtTheDestructionAndTheProgramEnds) {
  RegistrySandbox sandbox(Refuse::SectionKey);
  ASSERT_TRUE(sandbox.Ready());
  InProcessRun run;
  EXPECT_EQ(run.boxes, std::vector<std::string>{});
  run.Close();
  EXPECT_TRUE(run.Terminated());
  EXPECT_EQ(run.boxes, std::vector<std::string>{"folian_window_tests: Failed to create key TForm1."});
  run.End();
  EXPECT_EQ(run.boxes, std::vector<std::string>(2, "folian_window_tests: Failed to create key TForm1."));
}

}  // namespace
}  // namespace folian::app
