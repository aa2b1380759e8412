// The program's entry: the application, its main window and the message loop.
#include <windows.h>

#include <exception>

#include "Application.h"
#include "FolianMain.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace folian::app;
  TApplication application;
  try {
    application.Initialize();
    application.CreateForm(Form1);
    application.Run();
  } catch (const std::exception& failure) {
    application.ShowException(failure);
  }
  return 0;
}
