// The scheduler against a recording pattern table: what starts and stops, in which order,
// on which timer, and what it asks of the desktop.
#include "support/program.h"

#include "win/messages/queue_internal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using win::headless::AnswerMessageBox;
using win::headless::MessageBoxes;
using win::headless::RefuseTimerIds;
using win::headless::RunFor;

// Shared by the recording functions and the tests. The functions are plain pointers in a table and
// carry no state of their own, so the calls land here in the order they are made; tests clear it
// to look at one phase alone.
std::vector<std::string> Log;
// Start<N> returns entry N - 1, so pattern 4 asks for 50 ms. SetUp restores the values because a
// test may overwrite one.
WORD Intervals[4] = {100, 100, 300, 50};

template <int N>
void Step() { Log.push_back("step" + std::to_string(N)); }
template <int N>
WORD Start() { Log.push_back("start" + std::to_string(N)); return Intervals[N - 1]; }
template <int N>
void Stop() { Log.push_back("stop" + std::to_string(N)); }

// The row with an empty name and null pointers ends the table and is not counted: the four rows
// before it make PatternCount 4.
const PatternEntry RecordingTable[] = {
    {"one", Step<1>, Start<1>, Stop<1>, nullptr},
    {"two", Step<2>, Start<2>, Stop<2>, nullptr},
    {"three", Step<3>, Start<3>, Stop<3>, nullptr},
    {"four", Step<4>, Start<4>, Stop<4>, nullptr},
    {"", nullptr, nullptr, nullptr, nullptr},
};

class Scheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FreshDesktop();
    // Must come before CountPatterns below, so that the count is taken from the recording table.
    ActivePatterns = RecordingTable;
    Log.clear();
    Intervals[0] = 100; Intervals[1] = 100; Intervals[2] = 300; Intervals[3] = 50;
    RegisterMainClass(GetProgramInstance());
    DesktopWindow = GetDesktopWindow();
    MainWindow = CreateWindow("WndFennimaw", "Fennimaw", WS_MINIMIZE | WS_CAPTION, CW_USEDEFAULT,
                              CW_USEDEFAULT, 250, 190, HWND(), HMENU(), GetProgramInstance(), nullptr);
    ShowIcon();
    PatternCount = CountPatterns();
  }
  test::ConfigFolder config;
};

// Something drawn on the desktop, to see whether the scheduler had the desktop repainted.
void Scribble() {
  // The rectangle covers pixels 100 to 109 each way, so the pixel at 105, 105 that Scribbled reads
  // lies well inside it.
  HDC dc = GetDC(DesktopWindow);
  RECT rc{100, 100, 110, 110};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &rc, red);
  DeleteObject(red);
  ReleaseDC(DesktopWindow, dc);
}
bool Scribbled() { return win::headless::DesktopPixel(105, 105) == RGB(255, 0, 0); }

TEST_F(Scheduler, TableHasFourRows) { EXPECT_EQ(PatternCount, 4); }

TEST_F(Scheduler, ZeroWithNothingRunningStopsNothingAndErasesTheDesktop) {
  Scribble();
  EXPECT_EQ(SelectPattern(0), 1);
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(CurrentPattern, 0);
  EXPECT_TRUE(Scribbled()) << "the repaint waits until messages are processed";
  RunFor(1);
  EXPECT_FALSE(Scribbled());
}

TEST_F(Scheduler, NumbersOutsideTheTableStartNothing) {
  // 5 is the first number past the four rows; the last two are the limits of a SHORT. Pattern 2 is
  // started anew in each round, so there is always something to stop.
  for (SHORT number : {SHORT(5), SHORT(-1), SHORT(32767), SHORT(-32768)}) {
    SCOPED_TRACE(number);
    SelectPattern(2);
    Log.clear();
    Scribble();
    EXPECT_EQ(SelectPattern(number), 0);
    EXPECT_EQ(Log, std::vector<std::string>{"stop2"});
    EXPECT_EQ(CurrentPattern, 0);
    RunFor(1);
    EXPECT_FALSE(Scribbled());
    // Long enough for five of pattern 2's 100 ms intervals, had its timer survived.
    RunFor(500);
    EXPECT_EQ(Log, std::vector<std::string>{"stop2"}) << "no timer runs a Step";
  }
}

TEST_F(Scheduler, SwitchingStopsTheOldPatternFirstAndSetsTheNewInterval) {
  ASSERT_EQ(SelectPattern(2), 1);
  RunFor(100);
  Log.clear();
  Scribble();
  ASSERT_EQ(SelectPattern(4), 1);
  EXPECT_EQ(Log, (std::vector<std::string>{"stop2", "start4"}));
  EXPECT_EQ(CurrentPattern, 4);
  Log.clear();
  // One millisecond short of pattern 4's interval; the next RunFor(1) reaches it exactly.
  RunFor(49);
  EXPECT_TRUE(Log.empty());
  RunFor(1);
  EXPECT_EQ(Log, std::vector<std::string>{"step4"});
  // Steps fall at 100 and 150 ms after the switch; with the one at 50 still in the log that makes
  // three.
  RunFor(100);
  EXPECT_EQ(Log.size(), 3u) << "one Step every 50 ms";
  EXPECT_TRUE(Scribbled()) << "a switch asks for no repaint";
}

TEST_F(Scheduler, StartReturningZeroLeavesNothingRunning) {
  Intervals[2] = 0;
  EXPECT_EQ(SelectPattern(3), 0);
  EXPECT_EQ(Log, std::vector<std::string>{"start3"});
  EXPECT_EQ(CurrentPattern, 0);
  RunFor(1000);
  EXPECT_EQ(Log, std::vector<std::string>{"start3"}) << "no Stop, no Step";
}

TEST_F(Scheduler, ATimerMessageWithNoPatternRunsNoStep) {
  // Ten timer messages come due in the 100 ms below, while CurrentPattern is 0.
  SetTimer(MainWindow, 7, 10, nullptr);
  RunFor(100);
  EXPECT_TRUE(Log.empty());
}

TEST_F(Scheduler, RefusedIdentifiersAreSkippedUpToFifteen) {
  RefuseTimerIds({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  ASSERT_EQ(SelectPattern(1), 1);
  EXPECT_EQ(TimerId, 15);
  EXPECT_TRUE(MessageBoxes().empty());
  Log.clear();
  RunFor(100);
  EXPECT_EQ(Log, std::vector<std::string>{"step1"});
  // Stopping kills timer 15 and leaves TimerId naming it.
  SelectPattern(0);
  EXPECT_EQ(TimerId, 15);
}

TEST_F(Scheduler, AllRefusedShowsTheRetryBoxAndCancelGivesUp) {
  RefuseTimerIds({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  // The answers are used in order: Retry leads to a second round that is refused as well, and
  // Cancel ends that one.
  AnswerMessageBox(IDRETRY);
  AnswerMessageBox(IDCANCEL);
  EXPECT_EQ(SelectPattern(2), 0);
  ASSERT_EQ(MessageBoxes().size(), 2u);
  for (const auto& box : MessageBoxes()) {
    EXPECT_EQ(box.text, "タイマーセットに失敗しました。");
    EXPECT_EQ(box.caption, "Fennimaw");
    EXPECT_EQ(box.flags, MB_RETRYCANCEL);
  }
  EXPECT_EQ(Log, std::vector<std::string>{"start2"}) << "Start ran once, Stop never";
  EXPECT_EQ(CurrentPattern, 0);
  EXPECT_EQ(TimerId, 0);
}

TEST_F(Scheduler, RetryAfterTimersFreeUpTakesTheFirstIdentifier) {
  RefuseTimerIds({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  // Runs while the box is up, 10 ms before Retry is answered, so the second round finds every
  // identifier free and takes 1.
  win::headless::At(0, [] { RefuseTimerIds({}); });
  AnswerMessageBox(IDRETRY, 10);
  EXPECT_EQ(SelectPattern(3), 1);
  EXPECT_EQ(TimerId, 1);
  EXPECT_EQ(CurrentPattern, 3);
  // A retry repeats only the search for a timer; Start is not called again.
  EXPECT_EQ(Log, std::vector<std::string>{"start3"});
}

TEST_F(Scheduler, AMessageBoxLeftOpenKeepsTheTimerMessagesComing) {
  ASSERT_EQ(SelectPattern(4), 1);
  Log.clear();
  // Steps fall at 50, 100 and so on to 500 ms; answering at 510 keeps the tenth clear of the
  // moment the box closes.
  AnswerMessageBox(IDOK, 510);
  MessageBox(HWND(), "open for half a second", "Fennimaw", MB_OK);
  EXPECT_EQ(win::headless::Now(), 510u);
  EXPECT_EQ(Log.size(), 10u) << "ten Steps of 50 ms while the box was up";
}

}  // namespace
