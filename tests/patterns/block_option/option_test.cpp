// The Block options dialog over the running game, opened from the main dialog's Option
// button: the rows field, the check boxes, the combo boxes, the colour choosers, "復活", and
// what OK and Cancel leave in memory, in the file and on the board. The game keeps stepping
// under every dialog, message box and chooser, and nothing is left alive after them.
#include "shell/dialogs/session.h"

#include "patterns/block/blockstate.h"
#include "patterns/block/game.h"
#include "resources/dialogs.h"

namespace {

namespace user = win::user;
using Script = std::vector<std::pair<std::uint64_t, std::function<void()>>>;

// Drives the dialogs by a timed script while the game runs on its timer. Each test starts the game
// from its own settings file, acts inside the options dialog, and then compares memory, file and
// board, which may differ after OK, Cancel or a restart.
class BlockOptions : public ::testing::Test {
 protected:
  // Both guards make a second call harmless. CheckBoxesToggleTheirSetting relies on that, as it
  // calls this itself after each case and the framework calls it once more.
  void TearDown() override {
    if (IsWindow(MainWindow)) DestroyWindow(MainWindow);
    if (CurrentPattern) SelectPattern(0);
  }

  // The Block game running from a file holding these Block lines (after the defaults).
  void StartGame(const std::string& blockLines = "") {
    test::FreshDesktop();
    // The game starts from the floor unless the test names a StartPosition itself; the default
    // line is then left out, so the file holds that key once.
    bool launch = blockLines.find("StartPosition") == std::string::npos;
    config.Write("[Block]\r\n" + std::string(launch ? "StartPosition=1\r\n" : "") + blockLines);
    ASSERT_EQ(test::StartProgram("4"), 1);
    win::headless::RunFor(1);
  }

  // The options dialog opened at 5 ms; `inside` runs from 10 ms on in steps 10 ms apart, then
  // the main dialog is closed with Escape.
  void WithOptions(std::vector<std::function<void()>> inside, std::uint64_t runMs = 3000) {
    Script script{{5, [] { EXPECT_TRUE(user::Click(IdOptionButton)); }}};
    std::uint64_t at = 13;
    for (auto& step : inside) {
      script.emplace_back(at, std::move(step));
      at += 10;
    }
    // Comes 500 ms after the slot following the last step: with one step, at 523 ms. Only the main
    // dialog may be open by then, so every script has to close the options dialog itself, or
    // Escape would go to the wrong one.
    script.emplace_back(at + 500, [] {
      EXPECT_EQ(user::OpenDialogCount(), 1) << "the script closed the options dialog";
      EXPECT_TRUE(user::Escape());
    });
    dialogtest::OpenIconAndRun(std::move(script), runMs);
  }

  // Looks at the file and not at BlockSettings, which tells a saved change from one made in memory
  // alone.
  std::string Saved(const std::string& key) { return test::IniValue(config.Read(), key); }

  test::ConfigFolder config;
};

// Values that differ from the defaults are put in the file, so a control that ignored its setting
// would show. The beeps for block and cursor are left out and appear unchecked; the start position
// 1 comes from StartGame.
TEST_F(BlockOptions, ShowsTheSettingsWithItsTexts) {
  StartGame("BeepOnWall=1\r\nAtAllClear=2\r\nTopSpace=0\r\nBlockLines=6\r\n");
  WithOptions({[] {
    HWND dialog = user::ActiveDialog();
    EXPECT_EQ(dialogtest::Caption(dialog), "ブロックくずしのオプション");
    EXPECT_EQ(user::TextOf(IdBallGroupTitle), "ボール");
    EXPECT_EQ(user::TextOf(IdBlockGroupTitle), "ブロック");
    EXPECT_EQ(user::TextOf(IdBeepOnBlock), "ブロックに当った時の音");
    EXPECT_EQ(user::TextOf(IdBeepOnCursor), "カーソルに当った時の音");
    EXPECT_EQ(user::TextOf(IdBeepOnWall), "壁に当った時の音");
    EXPECT_EQ(user::TextOf(IdTopSpace), "天井部を空けておく");
    EXPECT_EQ(user::TextOf(IdBallColor), "色変更..");
    EXPECT_EQ(user::TextOf(IdBlockColor), "色変更..");
    EXPECT_EQ(user::TextOf(IdRestoreBlocks), "復活");
    EXPECT_EQ(user::TextOf(IDCANCEL), "Cancel");
    EXPECT_EQ(user::LinesOf(IdStartPosition), (std::vector<std::string>{"アイコンから", "床から", "天井から"}));
    EXPECT_EQ(user::LinesOf(IdAtAllClear), (std::vector<std::string>{"そのまま", "お知らせする", "ブロック復活"}));
    EXPECT_FALSE(user::IsChecked(IdBeepOnBlock));
    EXPECT_FALSE(user::IsChecked(IdBeepOnCursor));
    EXPECT_TRUE(user::IsChecked(IdBeepOnWall));
    EXPECT_FALSE(user::IsChecked(IdTopSpace));
    EXPECT_EQ(user::SelectionOf(IdStartPosition), 1);
    EXPECT_EQ(user::SelectionOf(IdAtAllClear), 2);
    EXPECT_EQ(user::TextOf(IdBlockLines), "6");
    EXPECT_EQ(user::FocusedId(), IdBeepOnBlock) << "the first control that takes the focus";
    // Colours: the group titles navy, every control on 191 grey with the light grey brush.
    for (HWND c : win::FindDialog(dialog)->controls) {
      win::ControlModel* m = win::FindControl(c);
      SCOPED_TRACE(GetDlgCtrlID(c));
      EXPECT_TRUE(m->hasBrush);
      EXPECT_EQ(m->backColor, RGB(191, 191, 191));
      EXPECT_EQ(m->brushColor, RGB(192, 192, 192));
      bool title = GetDlgCtrlID(c) == IdBallGroupTitle || GetDlgCtrlID(c) == IdBlockGroupTitle;
      EXPECT_EQ(m->textColor, title ? RGB(0, 0, 128) : RGB(0, 0, 0));
    }
    EXPECT_TRUE(user::Click(IDCANCEL));
  }});
}

// The number is read from at most 9 characters and cut to 16 bits: 70000 - 65536 = 4464. Below 1,
// or without a leading number, it becomes 1. The text is rewritten when the result is 1, as for
// 65537, but otherwise stays as typed, so " 7" and "12ab" remain.
TEST_F(BlockOptions, TheRowsFieldIsReadWhenItLosesTheFocus) {
  StartGame();
  WithOptions({[] {
    struct Case {
      const char* typed;
      SHORT rows;
      const char* shown;
    } cases[] = {
        {"0", 1, "1"},       {"-5", 1, "1"},     {"", 1, "1"},          {"abc", 1, "1"},
        {"1", 1, "1"},       {"25", 25, "25"},   {" 7", 7, " 7"},       {"12ab", 12, "12ab"},
        {"70000", 4464, "70000"},  // the low 16 bits of 70000
        {"65537", 1, "1"},         // whose low 16 bits are 1
        {"0000000070", 7, "0000000070"},  // only 9 characters are read: 000000007
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
      // No case expects 99, so it shows whether the field has been read yet.
      BlockSettings.BlockLines = 99;
      EXPECT_TRUE(user::Type(IdBlockLines, c.typed));
      EXPECT_EQ(BlockSettings.BlockLines, 99) << "nothing is read while the field has the focus";
      EXPECT_TRUE(user::Tab());
      EXPECT_EQ(user::FocusedId(), IdAtAllClear);
      EXPECT_EQ(BlockSettings.BlockLines, c.rows);
      EXPECT_EQ(user::TextOf(IdBlockLines), c.shown);
    }
    EXPECT_TRUE(user::Click(IDCANCEL));
  }});
  // The file has no BlockLines entry, so reading it back gives the default of 10 whatever the last
  // case left in memory.
  EXPECT_EQ(BlockSettings.BlockLines, 10) << "Cancel reads the file back";
}

// A click that puts the keyboard on another control (the window system moved its focus
// first) moves the dialog's focus too, so the rows field is read as it is by Tab; a click
// reported on no control leaves the focus where it is.
TEST_F(BlockOptions, AClickOnAnotherControlReadsTheRowsField) {
  StartGame();
  WithOptions({[] {
    BlockSettings.BlockLines = 99;
    EXPECT_TRUE(user::Type(IdBlockLines, "25"));
    EXPECT_EQ(BlockSettings.BlockLines, 99);
    HWND dialog = user::ActiveDialog();
    // Stands for the window system reporting a click on the combo box. Losing the focus is what
    // makes the field's 25 replace the 99.
    win::UserFocus(GetDlgItem(dialog, IdStartPosition));
    EXPECT_EQ(user::FocusedId(), IdStartPosition);
    EXPECT_EQ(BlockSettings.BlockLines, 25);
    win::UserFocus(dialog);
    EXPECT_EQ(user::FocusedId(), IdStartPosition) << "the dialog itself is no control";
    EXPECT_TRUE(user::Click(IDCANCEL));
  }});
}

// Enter ends the dialog without a Tab or click before it, so the rows have to be read at the end
// itself. Checking the file proves that this happens before the settings are written.
TEST_F(BlockOptions, RowsTypedAndEnteredAreTakenWhenTheDialogEnds) {
  StartGame();
  WithOptions({[] {
    EXPECT_TRUE(user::Type(IdBlockLines, "5"));
    EXPECT_TRUE(user::Enter()) << "OK, with the field still holding the focus";
  }});
  EXPECT_EQ(Saved("BlockLines"), "5");
}

// Any value other than 0 shows as set, but a click stores just 0 or 1: from 5 the first click
// gives 0 and the second 1, and the 5 does not come back.
TEST_F(BlockOptions, CheckBoxesToggleTheirSetting) {
  struct Case {
    const char* why;
    std::string file;
    std::vector<SHORT> afterClicks;
  } cases[] = {
      {"from 0: on, then off", "BeepOnBlock=0\r\n", {1, 0}},
      {"5 from the file shows set; one click makes it 0", "BeepOnBlock=5\r\n", {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    StartGame(c.file);
    // Taken before the dialog opens, since the clicks change the setting.
    SHORT initial = BlockSettings.BeepOnBlock;
    WithOptions({[&] {
                   EXPECT_EQ(user::IsChecked(IdBeepOnBlock), initial != 0);
                   for (SHORT expected : c.afterClicks) {
                     EXPECT_TRUE(user::Click(IdBeepOnBlock));
                     EXPECT_EQ(BlockSettings.BeepOnBlock, expected);
                     EXPECT_EQ(user::IsChecked(IdBeepOnBlock), expected != 0) << "the box follows";
                   }
                   // The top-space box is a plain check box: the procedure alone sets it.
                   EXPECT_TRUE(user::Click(IdTopSpace));
                   EXPECT_EQ(BlockSettings.TopSpace, 0);
                   EXPECT_FALSE(user::IsChecked(IdTopSpace));
                   EXPECT_TRUE(user::Space()) << "Space on the focused box clicks it";
                   EXPECT_EQ(BlockSettings.TopSpace, 1);
                   EXPECT_TRUE(user::IsChecked(IdTopSpace));
                 },
                 [] { EXPECT_TRUE(user::Click(IDOK)); }});
    // OK saves the state after the last click, which is 0 in the first case and 1 in the second.
    EXPECT_EQ(Saved("BeepOnBlock"), std::to_string(c.afterClicks.back()));
    // Ends this case's game before the next StartGame.
    TearDown();
  }
}

TEST_F(BlockOptions, RestoreThenCancelKeepsTheNewBoardAndReadsTheSettingsBack) {
  StartGame();
  // One block is taken out and counted as hit, so the restore has something to undo in both the
  // table and the count.
  GetBlockState().BlockTable[0] = BlockRect{};
  GetBlockState().HitCount = 1;
  WithOptions({[] {
                 EXPECT_TRUE(user::Type(IdBlockLines, "3"));
                 // This click also takes the focus from the rows field, so the 3 is in memory
                 // before the restore lays the board.
                 EXPECT_TRUE(user::Click(IdTopSpace));
                 EXPECT_TRUE(user::Click(IdRestoreBlocks));
                 EXPECT_EQ(GetBlockState().LaidCount, 60) << "3 rows of 20";
                 EXPECT_EQ(GetBlockState().HitCount, 0);
                 EXPECT_EQ(GetBlockState().BlockTable[0].top, 1) << "laid without the top space";
                 EXPECT_TRUE(blocktest::LooksPainted(GetBlockState().BlockTable[0], RGB(192, 192, 192)));
               },
               [] { EXPECT_TRUE(user::Click(IDCANCEL)); }});
  // Cancel undoes the settings but not the board, so from here on 10 rows are set while 60 blocks
  // are laid.
  EXPECT_EQ(BlockSettings.BlockLines, 10);
  EXPECT_EQ(BlockSettings.TopSpace, 1);
  EXPECT_EQ(GetBlockState().LaidCount, 60) << "the board stays as laid";
  EXPECT_EQ(GetBlockState().BlockTable[0].top, 1);
  // Three rows fill entries 0 to 59, so entry 60 is the first that must be empty.
  RECT after = BlockRectAsRect(GetBlockState().BlockTable[60]);
  EXPECT_TRUE(IsRectEmpty(&after)) << "no block past the three rows";
  EXPECT_FALSE(config.Read().find("BlockLines") != std::string::npos) << "the file is untouched";
}

TEST_F(BlockOptions, ANewBlockColourThenCancelRepaintsTheSavedColour) {
  StartGame("BlockColor=010 020 030\r\n");
  // Copied, so that both checks look at the same place on the screen even if the table entry
  // changes while the game runs.
  const BlockRect first = GetBlockState().BlockTable[0];
  WithOptions({[&] {
                 // The answer is arranged before the click, because Click does not return until
                 // the chooser has closed. The checks after it therefore see the finished choice.
                 user::AnswerColorChooser(RGB(200, 0, 0));
                 EXPECT_TRUE(user::Click(IdBlockColor));
                 ASSERT_EQ(user::ColorChoosers().size(), 1u);
                 EXPECT_EQ(user::ColorChoosers()[0].initial, RGB(10, 20, 30));
                 EXPECT_EQ(BlockSettings.BlockColor, RGB(200, 0, 0));
                 EXPECT_TRUE(blocktest::LooksPainted(first, RGB(200, 0, 0))) << "repainted at once";
               },
               [] { EXPECT_TRUE(user::Click(IDCANCEL)); }});
  EXPECT_EQ(BlockSettings.BlockColor, RGB(10, 20, 30));
  // Cancel has to repaint as well as read the colour back; otherwise the blocks would stay red on
  // the screen.
  EXPECT_TRUE(blocktest::LooksPainted(first, RGB(10, 20, 30)));
}

TEST_F(BlockOptions, ANewBallColourThenOKIsSavedAndShown) {
  StartGame();
  WithOptions({[] {
                 user::AnswerColorChooser(RGB(1, 2, 3));
                 EXPECT_TRUE(user::Click(IdBallColor));
                 EXPECT_EQ(BlockSettings.BallColor, RGB(1, 2, 3));
               },
               [] { EXPECT_TRUE(user::Click(IDOK)); }});
  EXPECT_EQ(Saved("BallColor"), "001 002 003");
  // Gives the game time for one more Step, after which the pixel at the ball's centre must have
  // the new colour.
  win::headless::RunFor(50);
  EXPECT_EQ(win::headless::DesktopPixel(GetBlockState().Ball.X, GetBlockState().Ball.Y), RGB(1, 2, 3));
}

// The custom colours do not follow the dialog's result. Slot 3 is changed in a chooser that is
// cancelled and slot 15 in one that is answered, and both survive Cancel in the options dialog,
// although the block colour chosen there is dropped.
TEST_F(BlockOptions, ACancelledChooserChangesNoColourButKeepsNewCustomColours) {
  StartGame();
  CustomColors[3] = RGB(5, 5, 5);
  WithOptions({[] {
                 user::CancelColorChooser(0, {{3, RGB(9, 9, 9)}});
                 EXPECT_TRUE(user::Click(IdBallColor));
                 EXPECT_EQ(user::ColorChoosers()[0].custom[3], RGB(5, 5, 5)) << "offered the custom colours";
                 EXPECT_EQ(BlockSettings.BallColor, RGB(128, 128, 128));
                 EXPECT_EQ(CustomColors[3], RGB(9, 9, 9));
                 user::AnswerColorChooser(RGB(7, 7, 7), 0, {{15, RGB(8, 8, 8)}});
                 EXPECT_TRUE(user::Click(IdBlockColor));
               },
               [] { EXPECT_TRUE(user::Click(IDCANCEL)); }});
  EXPECT_EQ(CustomColors[3], RGB(9, 9, 9)) << "whatever the dialog's result";
  EXPECT_EQ(CustomColors[15], RGB(8, 8, 8));
  // The custom colours are looked up in the file after the shutdown, not after the dialog, which
  // was cancelled.
  ShutDown();
  EXPECT_EQ(Saved("CustomColor15"), "008 008 008");
}

// The game was started from the floor. Choosing an entry changes StartPosition in memory at once
// and OK writes it, but the ball in flight goes on from where it is.
TEST_F(BlockOptions, FromTheCeilingThenOKKeepsTheBallGoing) {
  StartGame();
  WithOptions({[] {
                 EXPECT_TRUE(user::Select(IdStartPosition, "天井から"));
                 EXPECT_EQ(BlockSettings.StartPosition, 2);
               },
               [] { EXPECT_TRUE(user::Click(IDOK)); }});
  EXPECT_EQ(Saved("StartPosition"), "2");
  EXPECT_NE(GetBlockState().Ball.Y, DesktopRect.top + BallRadius) << "not launched again";
  EXPECT_GT(GetBlockState().Ball.Y, 100) << "still near the floor it came from";
}

// With AtAllClear at 2 the restart reloads the settings beneath the open dialog. The file has no
// TopSpace line, so the 0 just clicked goes back to the default 1, while the check box is not
// refreshed.
TEST_F(BlockOptions, AnAllClearRestartWhileOpenReadsTheFileUnderTheDialog) {
  StartGame("AtAllClear=2\r\n");
  WithOptions({[] {
                 EXPECT_TRUE(user::Click(IdTopSpace));
                 EXPECT_EQ(BlockSettings.TopSpace, 0);
                 // The counts are made equal by hand. The five empty steps that follow put 60 ms
                 // between this step and the checks, enough for a Step at 50 ms intervals.
                 GetBlockState().HitCount = GetBlockState().LaidCount;  // the last block goes at the next Step
               },
               [] {}, [] {}, [] {}, [] {}, [] {},
               [] {
                 EXPECT_EQ(BlockSettings.TopSpace, 1) << "the restart read the file";
                 EXPECT_FALSE(user::IsChecked(IdTopSpace)) << "while the box still shows the change";
                 EXPECT_EQ(GetBlockState().HitCount, 0);
                 EXPECT_TRUE(user::Click(IDOK));
               }});
  EXPECT_EQ(Saved("TopSpace"), "1") << "OK writes memory as it is";
}

// The two settings are treated differently: starting the game turns a StartPosition of 7 into 0 in
// memory, but leaves AtAllClear at 5. Cancel brings the 7 back from the file, so the second
// opening hands it to the combo box, which then selects nothing and shows no text.
TEST_F(BlockOptions, OutOfRangeSelectionsAreHandedToTheComboBoxesUnchanged) {
  StartGame("StartPosition=7\r\nAtAllClear=5\r\n");
  WithOptions({[] {
                 EXPECT_EQ(user::SelectionOf(IdStartPosition), 0) << "Start made 7 into 0";
                 EXPECT_EQ(user::TextOf(IdStartPosition), "アイコンから");
                 EXPECT_EQ(user::SelectionOf(IdAtAllClear), -1) << "5 selects nothing";
                 EXPECT_TRUE(user::Escape());
               },
               [] { EXPECT_EQ(BlockSettings.StartPosition, 7) << "Cancel read the file back"; },
               [] { EXPECT_TRUE(user::Click(IdOptionButton)); },
               [] {
                 EXPECT_EQ(user::SelectionOf(IdStartPosition), -1);
                 EXPECT_EQ(user::TextOf(IdStartPosition), "");
                 EXPECT_TRUE(user::CloseBox());
               }});
}

TEST_F(BlockOptions, TheGameStepsUnderEveryDialogAndBoxAndNothingIsLeftAfter) {
  StartGame("AtAllClear=1\r\n");
  // Counted with the game already running and no dialog open, so equal counts at the end mean that
  // the dialogs, the box and the chooser left nothing behind.
  win::LiveCounts before = win::CountLiveObjects();
  int mark = 0;
  // Returns the timer messages since its last call and starts a new count, so each check covers
  // just the stretch before it. The first call, at 5 ms, drops what came earlier.
  auto since = [&] {
    int now = win::headless::TimerMessagesDispatched();
    int steps = now - mark;
    mark = now;
    return steps;
  };
  Script script{
      {5, [&] { since(); }},
      {255, [&] {
         EXPECT_EQ(since(), 5) << "under the main dialog";
         EXPECT_TRUE(user::Click(IdOptionButton));
       }},
      {505, [&] {
         // From 255 to 505 ms the Steps of 300, 350, 400, 450 and 500 fall due, which makes five.
         EXPECT_EQ(since(), 5) << "under the options dialog";
         user::AnswerColorChooser(RGB(0, 0, 255), 250);
         EXPECT_TRUE(user::Click(IdBallColor));
         // Click came back at 755 ms, after the chooser's 250 ms, and the Steps of 550 to 750 ran
         // meanwhile.
         EXPECT_EQ(since(), 5) << "under the colour chooser";
         win::headless::AnswerMessageBox(IDOK, 250);
         // Set after the message box's answer is arranged, since the next Step, at 800 ms, opens
         // the box.
         GetBlockState().HitCount = GetBlockState().LaidCount;
       }},
      {1005, [&] {
         // The Step at 800 cleared the board and opened the box; it answers at 1050.
         ASSERT_EQ(win::headless::MessageBoxes().size(), 1u);
         EXPECT_EQ(win::headless::MessageBoxes()[0].text, "全ブロック クリアしました");
         EXPECT_TRUE(IsWindowVisible(win::headless::MessageBoxes()[0].box)) << "the box is up";
         // The Step of 800 is not among the four; its handler is still waiting for the box to be
         // answered.
         EXPECT_EQ(since(), 4) << "the Steps of 850 to 1000 ran under the box";
       }},
      {1105, [] { EXPECT_TRUE(user::Click(IDOK)); }},
      {1115, [] { EXPECT_TRUE(user::Escape()); }},
  };
  dialogtest::OpenIconAndRun(std::move(script), 1500);
  // Compared after both dialogs have been closed, at 1105 and 1115 ms, and the run has gone on to
  // 1500.
  EXPECT_EQ(win::CountLiveObjects(), before);
}

}  // namespace
