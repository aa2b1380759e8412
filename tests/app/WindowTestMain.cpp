/*
 * Runs the window tests with a 60-second limit on the whole process.
 */
#include <gtest/gtest.h>

#include "WindowTestSupport.h"

int main(int argc, char** argv) {
  folian::app::testing::StartWatchdog(60);
  ::testing::InitGoogleTest(&argc, argv);
  folian::app::testing::TakeWindowReportPipe(argc, argv);
  return RUN_ALL_TESTS();
}
