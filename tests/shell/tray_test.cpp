// The tray icon where the desktop has a tray: the program's icon with the running pattern as
// its tip; a double click and Restore open the main dialog as the desktop icon does (no second
// one while it is up), Close ends the program, and Start at login writes and removes the
// autostart entry, its check showing whether the entry is there. Without a tray nothing changes.
#include "support/program.h"

#include "resources/dialogs.h"
#include "resources/texts.h"
#include "win/dialogs/dialog_internal.h"
#include "win/headless/user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using win::TrayCommand;
using win::headless::At;
using win::headless::RunFor;
using win::headless::TrayShown;

bool Checked(TrayCommand command) {
  for (const win::TrayMenuItem& item : win::headless::TrayMenuNow())
    if (item.command == command) return item.checked;
  ADD_FAILURE() << "no such item";
  return false;
}

bool Enabled(TrayCommand command) {
  for (const win::TrayMenuItem& item : win::headless::TrayMenuNow())
    if (item.command == command) return item.enabled;
  ADD_FAILURE() << "no such item";
  return false;
}

class Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FreshDesktop(640, 480, true);
    ASSERT_EQ(test::StartProgram("4"), 1);
    RunFor(10);
    ASSERT_TRUE(IsIconic(MainWindow));
  }
  std::string Entry() const { return config.Root() + "/autostart/fennimaw.desktop"; }
  test::ConfigFolder config;
};

TEST_F(Tray, ShowsTheProgramsIconWithTheRunningPatternAsItsTip) {
  EXPECT_EQ(TrayShown().window, MainWindow);
  EXPECT_EQ(TrayShown().icon, ClassIcon);
  EXPECT_EQ(TrayShown().tip, TextPatternBlock);
  for (SHORT number : {2, 0, 3}) {
    SCOPED_TRACE(number);
    SelectPattern(number);
    EXPECT_EQ(TrayShown().tip, number ? ActivePatterns[number - 1].Name : "");
  }
}

TEST_F(Tray, ADoubleClickOrRestoreOpensTheMainDialogOnceAsTheIconDoes) {
  for (bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "Restore" : "a double click");
    int dialogsUp = 0, dialogsAfterSecondOpen = 0;
    bool closeOffered = true;
    At(10, [&] {
      dialogsUp = static_cast<int>(win::OpenDialogs().size());
      closeOffered = Enabled(TrayCommand::Close);
      if (restore) win::headless::TrayChoose(TrayCommand::Restore);
      else win::headless::TrayDoubleClick();
      RunFor(10);
      dialogsAfterSecondOpen = static_cast<int>(win::OpenDialogs().size());
      EXPECT_NE(win::user::TextOf(IdExitButton), "") << "the main dialog";
      win::user::Escape();
    });
    if (restore) win::headless::TrayChoose(TrayCommand::Restore);
    else win::headless::TrayDoubleClick();
    RunFor(100);
    EXPECT_EQ(dialogsUp, 1);
    EXPECT_EQ(dialogsAfterSecondOpen, 1) << "no second main dialog";
    EXPECT_FALSE(closeOffered) << "while a dialog is up, it is the way out";
    EXPECT_TRUE(IsIconic(MainWindow)) << "back to the icon";
    EXPECT_TRUE(Enabled(TrayCommand::Close));
  }
}

TEST_F(Tray, CloseEndsTheProgramAndTakesTheTrayIconAway) {
  win::headless::TrayChoose(TrayCommand::Close);
  RunFor(10);
  EXPECT_FALSE(IsWindow(MainWindow));
  EXPECT_EQ(TrayShown().window, HWND());
}

TEST_F(Tray, StartAtLoginWritesAndRemovesTheEntryAndItsCheckShowsIt) {
  EXPECT_FALSE(Checked(TrayCommand::StartAtLogin));
  win::headless::TrayChoose(TrayCommand::StartAtLogin);
  EXPECT_TRUE(std::filesystem::is_regular_file(Entry()));
  EXPECT_TRUE(Checked(TrayCommand::StartAtLogin));
  win::headless::TrayChoose(TrayCommand::StartAtLogin);
  EXPECT_FALSE(std::filesystem::exists(Entry()));
  EXPECT_FALSE(Checked(TrayCommand::StartAtLogin));
  // An entry made elsewhere (fennimaw --autostart=on, another session) shows as checked.
  std::filesystem::create_directories(config.Root() + "/autostart");
  std::ofstream(Entry()) << "[Desktop Entry]\n";
  EXPECT_TRUE(Checked(TrayCommand::StartAtLogin));
}

TEST(NoTray, NothingChanges) {
  test::ConfigFolder config;
  test::FreshDesktop(640, 480, false);
  ASSERT_EQ(test::StartProgram("4"), 1);
  RunFor(10);
  EXPECT_EQ(TrayShown().window, HWND());
  EXPECT_TRUE(IsIconic(MainWindow));
  EXPECT_EQ(CurrentPattern, 4);
}

}  // namespace
