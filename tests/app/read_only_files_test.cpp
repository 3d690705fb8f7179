// A whole run on files the door only reads, made read-only as another user's files are.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"
#include "tests/app/screen_snapshot.h"
#include "tests/support/child_process.h"

namespace app {
namespace {

class ReadOnlyFilesTest : public AppTest {};

TEST_F(ReadOnlyFilesTest, ReadOnlyConfigLastCallsDropFileAndHeaderAllServe) {
  WriteBbs(Callers(2));
  dir_.Write("QUORVHDR.ANS", "HEADER FROM A READ-ONLY FILE\r\n");
  for (const char* name : {"BBS/CONFIG.RA", "BBS/LASTCALL.BBS", "BBS/DORINFO1.DEF", "QUORVHDR.ANS"}) {
    ::chmod((dir_.Path() / name).c_str(), 0444);
  }
  // The door's account need not own the files; it must reach them and write its log.
  ::chmod(dir_.Path().c_str(), 0755);
  ::chmod((dir_.Path() / "BBS").c_str(), 0755);
  ::chmod((dir_.Path() / "RA.LOG").c_str(), 0666);

  // Each check is a bit of the child's result, so a failure says which it was.
  const int failed = testing_support::RunInChild(
      [this] {
        SnapshotKeyboard keyboard(sim_.keyboard, sim_.console);
        platform::Installed().keyboard = &keyboard;
        PressKeysForPrompts(1);
        int result = 0;
        if (RunMain({"BBS"}) != 0) result |= 1;
        if (LogLines().size() != 5) result |= 2;
        if (keyboard.snapshots.empty() ||
            keyboard.snapshots[0].RowText(1).find("HEADER FROM A READ-ONLY FILE") == std::string::npos) {
          result |= 4;
        }
        return result;
      },
      /*unprivileged=*/true);
  EXPECT_EQ(failed & 1, 0) << "the run did not end with exit code 0";
  EXPECT_EQ(failed & 2, 0) << "the log did not get its five lines";
  EXPECT_EQ(failed & 4, 0) << "the header file was not shown";
  EXPECT_EQ(failed & ~7, 0) << failed;
}

}  // namespace
}  // namespace app
