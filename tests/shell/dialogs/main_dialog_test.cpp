// The main dialog and the About box, used as a user uses them: what the list shows and selects
// on opening, switching patterns with OK or a double click, the line of no pattern, a pattern
// that fails to start, Exit, the keyboard, the icon while the dialog is up, and the dialog as
// a window that the running game sees and that leaves nothing behind.
#include "session.h"

#include "patterns/block/blockstate.h"
#include "resources/dialogs.h"

#include <algorithm>

namespace {

using dialogtest::OpenIconAndRun;
namespace user = win::user;

// Calls of the recording rows in order, such as start2 or stop1; the real Block row adds nothing.
// Begin empties it before the program starts, so the start of the first pattern is in it.
std::vector<std::string> Log;
bool FailStart;  // the Quix row refuses to start

template <int N>
void Step() { Log.push_back("step" + std::to_string(N)); }
// The call is logged before the refusal, so a failed start counts too. 0 means that the start
// failed; 100 is the timer interval in milliseconds.
template <int N>
WORD Start() {
  Log.push_back("start" + std::to_string(N));
  return N == 2 && FailStart ? 0 : 100;
}
template <int N>
void Stop() { Log.push_back("stop" + std::to_string(N)); }

// Recording rows under the real names, and the real Block game as row 4.
const PatternEntry MixedTable[] = {
    {"中央に吸い込まれる", Step<1>, Start<1>, Stop<1>, nullptr},
    {"Quixの真似", Step<2>, Start<2>, Stop<2>, nullptr},
    {"にょろにょろ", Step<3>, Start<3>, Stop<3>, nullptr},
    PatternTable[3],
    {"", nullptr, nullptr, nullptr, nullptr},
};

int Count(const std::string& entry) { return static_cast<int>(std::count(Log.begin(), Log.end(), entry)); }

// SetUp starts the program with no pattern, and a test that needs one calls Begin again with its
// number. Pattern 0 leaves nothing running that this second start would have to stop.
class MainDialog : public ::testing::Test {
 protected:
  void SetUp() override { Begin("0"); }
  // Both steps check first, so TearDown may run after a shut-down or twice for one start. The
  // first test calls it by hand in its loop, and the test framework calls it once more at the end.
  void TearDown() override {
    if (IsWindow(MainWindow)) DestroyWindow(MainWindow);
    if (CurrentPattern) SelectPattern(0);
  }
  // The order matters. The table and the cleared log must be in place before StartProgram, which
  // starts the pattern named by commandLine and so logs. FailStart is reset here, so a test sets
  // it after Begin. A failed ASSERT leaves just this function, and the test goes on.
  void Begin(const char* commandLine) {
    test::FreshDesktop();
    ActivePatterns = MixedTable;
    Log.clear();
    FailStart = false;
    ASSERT_EQ(test::StartProgram(commandLine), 1);
    win::headless::RunFor(1);
  }
  // Made before SetUp and destroyed after TearDown, so the settings folder lasts for the whole
  // test, and a second Begin uses the same one.
  test::ConfigFolder config;
};

const std::vector<std::string> Lines = {"（なし）", "中央に吸い込まれる", "Quixの真似", "にょろにょろ",
                                        "ブロックくずし"};

TEST_F(MainDialog, OpensWithTheRunningPatternSelectedAndItsOptionOnlyForBlock) {
  for (SHORT running = 0; running <= 4; ++running) {
    SCOPED_TRACE(running);
    Begin(std::to_string(running).c_str());
    ASSERT_EQ(CurrentPattern, running);
    // Shows that the action ran; without it a dialog that never opened would skip the checks
    // inside unnoticed.
    bool seen = false;
    OpenIconAndRun({{5, [&] {
      HWND dialog = user::ActiveDialog();
      ASSERT_TRUE(dialog);
      seen = true;
      EXPECT_EQ(dialogtest::Caption(dialog), "Fennimaw");
      EXPECT_EQ(user::LinesOf(IdPatternList), Lines);
      EXPECT_EQ(user::SelectionOf(IdPatternList), running);
      EXPECT_EQ(user::IsEnabled(IdOptionButton), running == 4);
      EXPECT_EQ(user::TextOf(IdOptionButton), "&Option..");
      EXPECT_EQ(user::TextOf(IdAboutButton), "&About..");
      EXPECT_EQ(user::TextOf(IdExitButton), "E&xit");
      EXPECT_EQ(user::TextOf(IDOK), "OK");
      EXPECT_EQ(user::FocusedId(), IdPatternList) << "the first control with a tab stop";
      EXPECT_TRUE(user::Escape());
    }}});
    EXPECT_TRUE(seen);
    EXPECT_EQ(CurrentPattern, running) << "Escape changes nothing";
    TearDown();
  }
}

TEST_F(MainDialog, SwitchingFromBlockToNyoroStopsTheGameAndStartsNyoro) {
  Begin("4");
  win::LiveCounts beforeBlock;
  OpenIconAndRun({{5, [] {
                    EXPECT_TRUE(user::Select(IdPatternList, "にょろにょろ"));
                    EXPECT_FALSE(user::IsEnabled(IdOptionButton)) << "not the running pattern";
                    EXPECT_EQ(CurrentPattern, 4) << "nothing changes before OK";
                  }},
                  {17, [] { EXPECT_TRUE(user::Click(IDOK)); }},
                  {27, [] { EXPECT_EQ(user::OpenDialogCount(), 0) << "OK closed the dialog"; }}});
  EXPECT_EQ(CurrentPattern, 3);
  EXPECT_FALSE(GetBlockState().WindowRgn) << "the Block game was stopped";
  EXPECT_EQ(Count("start3"), 1);
  // At 100 ms a step, more than ten steps need over a second, so the run goes on well after the
  // dialog closes.
  EXPECT_GT(Count("step3"), 10) << "Nyoro runs on its timer";
}

TEST_F(MainDialog, NoPatternAndOKStopsThePatternAndRepaintsTheDesktop) {
  Begin("4");
  win::headless::RunFor(300);
  // Without a block drawn here, the comparison with the wallpaper below would pass though nothing
  // had to be repainted.
  ASSERT_NE(win::headless::DesktopPixel(5, 45), win::headless::WallpaperPixel(5, 45)) << "a block";
  OpenIconAndRun({{5, [] { EXPECT_TRUE(user::Select(IdPatternList, "（なし）")); }},
                  {17, [] { EXPECT_TRUE(user::Click(IDOK)); }}});
  EXPECT_EQ(CurrentPattern, 0);
  EXPECT_EQ(user::OpenDialogCount(), 0);
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 7)
      if (win::headless::DesktopPixel(x, y) != win::headless::WallpaperPixel(x, y))
        FAIL() << "not repainted at " << x << "," << y;
}

TEST_F(MainDialog, OKOnTheRunningLineClosesAndRestartsNothing) {
  Begin("2");
  // Begin has logged start2 itself; with the log cleared here, the count below sees just what OK
  // causes.
  Log.clear();
  OpenIconAndRun({{5, [] { EXPECT_TRUE(user::Select(IdPatternList, "Quixの真似")); }},
                  {17, [] { EXPECT_TRUE(user::Click(IDOK)); }}});
  EXPECT_EQ(user::OpenDialogCount(), 0);
  EXPECT_EQ(CurrentPattern, 2);
  EXPECT_EQ(Count("stop2") + Count("start2"), 0);
  EXPECT_GT(Count("step2"), 10);
}

TEST_F(MainDialog, ADoubleClickActsAsOK) {
  Begin("1");
  OpenIconAndRun({{5, [] { EXPECT_TRUE(user::DoubleClick(IdPatternList, "Quixの真似")); }},
                  {17, [] { EXPECT_EQ(user::OpenDialogCount(), 0); }}});
  EXPECT_EQ(CurrentPattern, 2);
  EXPECT_EQ(Count("stop1"), 1);
  EXPECT_EQ(Count("start2"), 1);
}

TEST_F(MainDialog, ExitEndsTheProgramAndShutDownSavesTheRunningPattern) {
  Begin("4");
  bool ended = false;
  // The click is queued first, because SendMessage opens the dialog and the click has to come
  // while it is up.
  win::headless::At(5, [] { EXPECT_TRUE(user::Click(IdExitButton)); });
  SendMessage(MainWindow, WM_QUERYOPEN, 0, 0);
  // RunFor returns false when the quit message ends the loop before the 500 ms are over.
  ended = !win::headless::RunFor(500);
  EXPECT_TRUE(ended) << "the loop ends with the quit message";
  EXPECT_EQ(user::OpenDialogCount(), 0);
  EXPECT_FALSE(IsWindow(MainWindow));
  EXPECT_EQ(CurrentPattern, 4) << "still running until the shut-down";
  // Exit just ends the loop. ShutDown saves the number of the running pattern and stops it, so the
  // number must be taken before CurrentPattern becomes 0.
  ShutDown();
  EXPECT_EQ(test::IniValue(config.Read(), "Pattern"), "4");
  EXPECT_EQ(CurrentPattern, 0);
}

TEST_F(MainDialog, APatternThatFailsToStartBeepsAndKeepsTheDialog) {
  Begin("3");
  // Set after Begin, which clears it.
  FailStart = true;
  OpenIconAndRun({{5, [] {
                    EXPECT_TRUE(user::Select(IdPatternList, "Quixの真似"));
                    EXPECT_TRUE(user::Click(IDOK));
                  }},
                  {17, [] {
                    EXPECT_EQ(user::OpenDialogCount(), 1) << "the dialog stays";
                    EXPECT_EQ(win::headless::Beeps().size(), 1u);
                    EXPECT_EQ(user::SelectionOf(IdPatternList), 2) << "the failed line stays selected";
                    EXPECT_FALSE(user::IsEnabled(IdOptionButton));
                    EXPECT_EQ(CurrentPattern, 0) << "no pattern runs";
                    EXPECT_TRUE(user::Escape());
                  }}});
  EXPECT_EQ(Count("stop3"), 1);
  EXPECT_EQ(Count("start2"), 1);
  EXPECT_EQ(Count("stop2"), 0) << "a pattern that did not start is not stopped";
}

TEST_F(MainDialog, OKWithNoLineSelectedBeeps) {
  OpenIconAndRun({{5, [] {
                    // LB_SETCURSEL with -1 clears the selection of a list box, so OK has no line
                    // to switch to.
                    SendDlgItemMessage(user::ActiveDialog(), IdPatternList, LB_SETCURSEL, WPARAM(-1), 0);
                    EXPECT_EQ(user::SelectionOf(IdPatternList), -1);
                    EXPECT_TRUE(user::Enter());
                    EXPECT_EQ(win::headless::Beeps().size(), 1u);
                    EXPECT_EQ(user::OpenDialogCount(), 1);
                    EXPECT_TRUE(user::CloseBox()) << "the system menu's Close is Cancel";
                  }}});
  EXPECT_EQ(user::OpenDialogCount(), 0);
}

TEST_F(MainDialog, TheAboutBoxShowsItsLinesAndOnlyOKClosesIt) {
  OpenIconAndRun({{5, [] { EXPECT_TRUE(user::Click(IdAboutButton)); }},
                  {17, [] {
                    HWND about = user::ActiveDialog();
                    EXPECT_EQ(user::OpenDialogCount(), 2);
                    EXPECT_EQ(dialogtest::Caption(about), "about Fennimaw");
                    EXPECT_EQ(user::TextOf(IdAboutName), "Fennimaw");
                    EXPECT_EQ(user::TextOf(IdAboutVersion), "Ver 1.1");
                    EXPECT_EQ(user::TextOf(IdAboutPlatform), "for MS-Windows3.1");
                    EXPECT_EQ(user::TextOf(IdAboutCredit), "© 2026 the authors");
                    EXPECT_FALSE(user::Type(IdAboutName, "x")) << "the lines take no input";
                    // The key is delivered, so the call gives true, but the box stays. That is
                    // checked 10 ms later, when a close would have taken effect.
                    EXPECT_TRUE(user::Escape());
                    EXPECT_FALSE(user::CloseBox()) << "no system menu";
                  }},
                  {27, [] {
                    EXPECT_EQ(user::OpenDialogCount(), 2) << "Escape does nothing in the About box";
                    EXPECT_TRUE(user::Enter());
                  }},
                  {37, [] {
                    EXPECT_EQ(user::OpenDialogCount(), 1) << "Enter is OK";
                    EXPECT_EQ(dialogtest::Caption(user::ActiveDialog()), "Fennimaw");
                    EXPECT_TRUE(user::Escape());
                  }}});
  EXPECT_EQ(user::OpenDialogCount(), 0);
}

// Pattern 3 runs, so Option is disabled and Tab goes from the list straight to About. Four tabs
// lead through About, Exit and OK back to the list. From there three steps back pass OK and Exit
// and end on About, which Enter then presses.
TEST_F(MainDialog, TabMovesThroughTheTabStopsSkippingTheDisabledOption) {
  Begin("3");
  OpenIconAndRun({{5, [] {
    std::vector<int> order{user::FocusedId()};
    for (int i = 0; i < 4; ++i) {
      user::Tab();
      order.push_back(user::FocusedId());
    }
    EXPECT_EQ(order, (std::vector<int>{IdPatternList, IdAboutButton, IdExitButton, IDOK, IdPatternList}));
    user::Tab(true);
    EXPECT_EQ(user::FocusedId(), IDOK) << "Shift+Tab goes back";
    user::Tab(true);
    user::Tab(true);
    EXPECT_EQ(user::FocusedId(), IdAboutButton);
    // The About box is modal and runs its loop inside this call. The action at 7 ms closes it
    // meanwhile, so the count of open dialogs is 1 again when Enter returns.
    EXPECT_TRUE(user::Enter()) << "Enter presses the focused push button";
    EXPECT_EQ(user::OpenDialogCount(), 1) << "the About box came and went with the user's OK";
  }},
  {7, [] {
    EXPECT_EQ(dialogtest::Caption(user::ActiveDialog()), "about Fennimaw");
    EXPECT_TRUE(user::Enter());
  }},
  {17, [] {
    EXPECT_TRUE(user::Select(IdPatternList, "中央に吸い込まれる"));
    EXPECT_TRUE(user::Enter()) << "from the list, Enter is the default button";
  }}});
  EXPECT_EQ(CurrentPattern, 1);
}

TEST_F(MainDialog, TheIconHidesWhileTheDialogIsUpAndComesBackAfter) {
  EXPECT_TRUE(IsWindowVisible(MainWindow));
  OpenIconAndRun({{5, [] {
                    EXPECT_FALSE(IsWindowVisible(MainWindow));
                    EXPECT_TRUE(user::Click(IdAboutButton));
                  }},
                  {17, [] {
                    EXPECT_FALSE(IsWindowVisible(MainWindow)) << "also under the About box";
                    EXPECT_TRUE(user::Click(IDOK));
                  }},
                  {27, [] {
                    EXPECT_FALSE(IsWindowVisible(MainWindow));
                    EXPECT_TRUE(user::Escape());
                  }}});
  EXPECT_TRUE(IsWindowVisible(MainWindow));
  EXPECT_TRUE(IsIconic(MainWindow));
  EXPECT_FALSE(win::HasPostedMessage(MainWindow, WM_SHOWWINDOW)) << "showing the icon opens nothing";
  win::headless::RunFor(100);
  EXPECT_EQ(user::OpenDialogCount(), 0);
}

TEST_F(MainDialog, TheGameSeesTheDialogAsAWindowAndNotTheHiddenIcon) {
  Begin("4");
  RECT icon;
  GetWindowRect(MainWindow, &icon);
  ASSERT_TRUE(dialogtest::RegionHolds(GetBlockState().WindowRgn, icon)) << "the icon counts before";
  // 333 ms in, the game has run under the dialog and its window region has taken in the dialog and
  // dropped the icon.
  OpenIconAndRun({{333, [&] {
    RECT rc;
    GetWindowRect(user::ActiveDialog(), &rc);
    // Two pixels to a dialog unit: 155 gives 310, plus one pixel of frame on either side. The
    // height is 210, plus two pixels of frame and 18 of caption.
    EXPECT_EQ(rc.right - rc.left, 310 + 2) << "155 units and the frame";
    EXPECT_EQ(rc.bottom - rc.top, 210 + 20) << "105 units, the caption and the frame";
    EXPECT_TRUE(dialogtest::RegionHolds(GetBlockState().WindowRgn, rc));
    EXPECT_FALSE(RectInRegion(GetBlockState().WindowRgn, &icon));
    POINT client{rc.left + 1, rc.top + 19};
    EXPECT_EQ(win::headless::ScreenPixel(client.x + 250, client.y + 150), RGB(192, 192, 192))
        << "the dialog covers the desktop in its grey";
    EXPECT_EQ(win::headless::ScreenPixel(client.x + 30, client.y + 200), RGB(191, 191, 191))
        << "with its list in the list's grey";
    EXPECT_TRUE(user::Escape());
  }}});
  // The region follows a change of windows as the game runs, so it needs time before the icon
  // counts again.
  win::headless::RunFor(300);
  EXPECT_TRUE(dialogtest::RegionHolds(GetBlockState().WindowRgn, icon)) << "the icon counts after";
}

TEST_F(MainDialog, ThePatternStepsWhileTheDialogsAreUpAndNothingIsLeftAfter) {
  Begin("1");
  // Counted after Begin, so what the running program holds is in both counts and an object left by
  // the dialogs would show as a difference.
  win::LiveCounts before = win::CountLiveObjects();
  int atOpen = 0, inMain = 0, inAbout = 0;
  OpenIconAndRun({{5, [&] { atOpen = Count("step1"); }},
                  {505, [&] {
                    // From 5 to 505 ms is 500 ms, five steps at 100 ms. The counts are
                    // differences, so steps before the first action do not matter.
                    inMain = Count("step1") - atOpen;
                    EXPECT_TRUE(user::Click(IdAboutButton));
                  }},
                  {1005, [&] {
                    inAbout = Count("step1") - atOpen - inMain;
                    // The About box is on top and closes first, so that Escape reaches the main
                    // dialog.
                    EXPECT_TRUE(user::Click(IDOK));
                    EXPECT_TRUE(user::Escape());
                  }}});
  EXPECT_EQ(inMain, 5) << "a Step every 100 ms under the main dialog";
  EXPECT_EQ(inAbout, 5) << "and under the About box";
  EXPECT_EQ(win::CountLiveObjects(), before);
}

TEST_F(MainDialog, PaintsGreyWithGreyFieldsInTheListAndTheAboutLines) {
  OpenIconAndRun({{5, [] {
                    HWND dialog = user::ActiveDialog();
                    EXPECT_EQ(win::FindDialog(dialog)->background, RGB(192, 192, 192));
                    win::ControlModel* list = win::FindControl(GetDlgItem(dialog, IdPatternList));
                    EXPECT_TRUE(list->hasBrush);
                    // The text background, 191, is one less than the brush, 192, so a mix-up of
                    // the two fails here.
                    EXPECT_EQ(list->backColor, RGB(191, 191, 191));
                    EXPECT_EQ(list->brushColor, RGB(192, 192, 192));
                    EXPECT_FALSE(win::FindControl(GetDlgItem(dialog, IDOK))->hasBrush)
                        << "buttons keep the window system's colours";
                    EXPECT_TRUE(user::Click(IdAboutButton));
                  }},
                  {17, [] {
                    HWND about = user::ActiveDialog();
                    EXPECT_EQ(win::FindDialog(about)->background, RGB(192, 192, 192));
                    for (int id : {IdAboutName, IdAboutVersion, IdAboutPlatform, IdAboutCredit}) {
                      SCOPED_TRACE(id);
                      win::ControlModel* line = win::FindControl(GetDlgItem(about, id));
                      EXPECT_TRUE(line->hasBrush);
                      EXPECT_EQ(line->backColor, RGB(191, 191, 191));
                    }
                    EXPECT_FALSE(win::FindControl(GetDlgItem(about, IDOK))->hasBrush);
                    EXPECT_TRUE(user::Click(IDOK));
                    EXPECT_TRUE(user::Escape());
                  }}});
}

}  // namespace
