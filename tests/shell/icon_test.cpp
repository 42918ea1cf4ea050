// The program's icon under the user's hand on the headless desktop, through the shared icon
// model that the X desktop drives too: a click opens the system menu once the double-click
// time is over, a double click or Enter opens the main dialog, a pull drags the icon, the
// menu's Move makes it follow the pointer until a click, Restore opens and Close ends. Its
// slot follows the work area; a place the user chose is kept.
#include "support/program.h"

#include "resources/dialogs.h"
#include "win/headless/user.h"
#include "win/icon/icon_layout.h"
#include "win/drawing/objects.h"
#include "win/messages/queue_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using win::headless::At;
using win::headless::RunFor;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint64_t kDoubleClick = 500;  // the headless desktop's double-click time

POINT IconPlace() {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(MainWindow, &wp);
  return wp.ptMinPosition;
}

// A point of the icon's cell or title box, from the cell's top-left.
POINT OnIcon(int dx, int dy) {
  POINT p = IconPlace();
  return POINT{p.x + dx, p.y + dy};
}

POINT Plus(POINT p, int dx, int dy) { return POINT{p.x + dx, p.y + dy}; }

// The main dialog is up when `check` runs; Escape then closes it.
void ExpectMainDialogAt(std::uint64_t t, bool* seen) {
  At(t, [seen] {
    *seen = win::user::ActiveDialog() && win::user::TextOf(IdExitButton) != "";
    win::user::Escape();
  });
}

class Icon : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FreshDesktop(kWidth, kHeight);
    ASSERT_EQ(test::StartProgram("0"), 1);
    RunFor(10);
    ASSERT_TRUE(IsIconic(MainWindow));
  }
  test::ConfigFolder config;
};

// The first slot lies at the bottom left of the work area; on monitors, of the primary one's,
// else the leftmost one's, where a shorter monitor's bottom lies above the desktop's.
TEST_F(Icon, FirstSlotIsAtTheBottomLeftOfTheWorkArea) {
  using Monitor = win::Backend::Monitor;
  const RECT shortLeft{0, 0, kWidth / 2, kHeight - 100}, tallRight{kWidth / 2, 0, kWidth, kHeight};
  const RECT panelled{kWidth / 2, 0, kWidth, kHeight - 30};
  struct Case {
    const char* why;
    RECT work;                      // where the slot lies
    std::vector<Monitor> monitors;  // none: the desktop is one, with `work`
  } cases[] = {
      {"the whole screen", RECT{0, 0, kWidth, kHeight}, {}},
      {"a 30-pixel panel at the bottom", RECT{0, 0, kWidth, kHeight - 30}, {}},
      {"panels at the left and the bottom", RECT{48, 0, kWidth, kHeight - 24}, {}},
      {"no primary: the leftmost, shorter monitor", shortLeft, {{tallRight, tallRight, false}, {shortLeft, shortLeft, false}}},
      {"the primary on the right, with a panel", panelled, {{shortLeft, shortLeft, false}, {tallRight, panelled, true}}},
      {"the primary on the left", shortLeft, {{shortLeft, shortLeft, true}, {tallRight, tallRight, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.monitors.empty()) win::headless::SetWorkArea(c.work);
    else win::headless::SetMonitors(c.monitors);
    POINT p = IconPlace();
    EXPECT_EQ(p.x, c.work.left + 21);
    EXPECT_EQ(p.y, c.work.bottom - 56);
    // The whole of the icon, its title included, is inside the work area.
    win::WindowObject* w = win::FindWindow(MainWindow);
    RECT frame = win::IconFrameRect(*w), inside;
    IntersectRect(&inside, &frame, &c.work);
    EXPECT_EQ(inside, frame);
    // What the icon covers moved with it: its old place is desktop again.
    EXPECT_FALSE(win::UncoveredDesktop().Contains(p.x + 1, p.y + 1));
  }
}

TEST_F(Icon, TheTitleBoxHoldsTheWholeTitleCentredUnderTheIcon) {
  struct Case {
    const char* title;
    int minWidth;  // room for every glyph at the title font's widest Latin letter (7 pixels)
  } cases[] = {{"Fennimaw", 8 * 7}, {"Ab", 2 * 7}, {"ブロック", 4 * 12}, {"A rather long window title", 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    SetWindowText(MainWindow, c.title);
    win::WindowObject* w = win::FindWindow(MainWindow);
    RECT cell = win::IconCell(w->minPosition), title = win::IconTitleRect(*w);
    EXPECT_GE(title.right - title.left, c.minWidth);
    EXPECT_LE(title.right - title.left, win::kIconSpacing) << "never wider than a slot";
    EXPECT_LE(std::abs((title.left + title.right) - (cell.left + cell.right)), 1) << "centred";
    EXPECT_EQ(title.top, cell.bottom + win::kTitleGap);
    // The window is the cell and the title box; both are covered.
    EXPECT_FALSE(win::UncoveredDesktop().Contains(title.left, title.top));
    EXPECT_FALSE(win::UncoveredDesktop().Contains(title.right - 1, title.bottom - 1));
    EXPECT_TRUE(win::UncoveredDesktop().Contains(title.right, title.top)) << "and no more";
  }
}

TEST_F(Icon, AClickOpensTheSystemMenuOnceTheDoubleClickTimeIsOver) {
  // The centre of IcoFenmaw is transparent: the cell takes the click all the same.
  At(0, [] { EXPECT_TRUE(win::user::PointerDown(OnIcon(16, 16))); });
  At(20, [] { EXPECT_TRUE(win::user::PointerUp(OnIcon(17, 16))); });
  At(20 + kDoubleClick - 10, [] { EXPECT_FALSE(win::user::IconMenuOpen()) << "a second click may come"; });
  RunFor(20 + kDoubleClick + 10);
  EXPECT_TRUE(win::user::IconMenuOpen());
  EXPECT_EQ(win::user::OpenDialogCount(), 0);
  EXPECT_FALSE(win::HasPostedMessage(MainWindow, WM_SHOWWINDOW));
  // A press off the icon reaches nothing of it.
  EXPECT_FALSE(win::user::PointerDown(POINT{300, 100}));
}

TEST_F(Icon, ADoubleClickOrEnterOpensTheMainDialogAndTheIconComesBack) {
  struct Case {
    const char* how;
    std::function<void()> open;
  } cases[] = {
      {"a double click on the cell's transparent middle",
       [] {
         At(0, [] { win::user::PointerDown(OnIcon(16, 16)); });
         At(20, [] { win::user::PointerUp(OnIcon(16, 16)); });
         At(120, [] { win::user::PointerDown(OnIcon(18, 15)); });
         At(140, [] { win::user::PointerUp(OnIcon(18, 15)); });
       }},
      {"a double click on the title",
       [] {
         At(0, [] { win::user::PointerDown(OnIcon(16, 40)); });
         At(20, [] { win::user::PointerUp(OnIcon(16, 40)); });
         At(120, [] { win::user::PointerDown(OnIcon(16, 40)); });
         At(140, [] { win::user::PointerUp(OnIcon(16, 40)); });
       }},
      {"Enter on the icon the user clicked",
       [] {
         At(0, [] { win::user::PointerDown(OnIcon(16, 16)); });
         At(20, [] { win::user::PointerUp(OnIcon(16, 16)); });
         At(140, [] { EXPECT_TRUE(win::user::IconKey(win::IconKey::Enter)); });
       }},
      {"Restore in the system menu",
       [] {
         At(0, [] { win::user::PointerDown(OnIcon(16, 16)); });
         At(20, [] { win::user::PointerUp(OnIcon(16, 16)); });
         At(20 + kDoubleClick + 10, [] { EXPECT_TRUE(win::user::ChooseFromIconMenu(win::IconCommand::Restore)); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    bool dialog = false;
    c.open();
    ExpectMainDialogAt(800, &dialog);
    RunFor(1200);
    EXPECT_TRUE(dialog) << "the main dialog was up";
    EXPECT_FALSE(win::user::IconMenuOpen()) << "no menu besides";
    EXPECT_TRUE(IsIconic(MainWindow));
    EXPECT_TRUE(IsWindowVisible(MainWindow)) << "the icon is back after the dialog";
  }
}

TEST_F(Icon, TwoClicksTooFarApartInTimeOrPlaceAreTwoClicks) {
  struct Case {
    const char* why;
    std::uint64_t second;  // when the second press is read
    std::uint64_t stamp;   // the second press's own time
    int dx;
  } cases[] = {
      {"later than the double-click time", kDoubleClick + 100, kDoubleClick + 100, 0},
      {"read at once, but made later than the double-click time", 100, kDoubleClick + 100, 0},
      {"too far apart", 100, 100, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::uint64_t start = win::headless::Now();
    At(0, [start] { win::user::PointerDown(OnIcon(10, 10), start); });
    At(20, [] { win::user::PointerUp(OnIcon(10, 10)); });
    At(c.second, [c, start] { win::user::PointerDown(OnIcon(10 + c.dx, 10), start + c.stamp); });
    At(c.second + 20, [c] { win::user::PointerUp(OnIcon(10 + c.dx, 10)); });
    RunFor(c.second + 20 + kDoubleClick + 10);
    EXPECT_EQ(win::user::OpenDialogCount(), 0);
    EXPECT_FALSE(win::HasPostedMessage(MainWindow, WM_SHOWWINDOW)) << "nothing opened";
    EXPECT_TRUE(win::user::IconMenuOpen());
    win::user::PointerDown(OnIcon(10, 10));  // closes the menu
    win::user::PointerUp(OnIcon(10, 10));
    RunFor(kDoubleClick + 10);
    win::user::PointerDown(POINT{300, 100});
  }
}

TEST_F(Icon, APullDragsTheIconAndWhatItCoversGoesWithIt) {
  struct Case {
    const char* why;
    POINT by;        // the pointer's way from the press
    POINT expected;  // the icon's move
  } cases[] = {
      {"up and to the right", POINT{200, -150}, POINT{200, -150}},
      {"a wobble within 4 pixels is a click, not a drag", POINT{3, -4}, POINT{0, 0}},
      {"past the left edge: kept on the screen, title and all", POINT{-400, 0}, POINT{-5, 0}},
      {"past the bottom: kept on the screen", POINT{0, 300}, POINT{0, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    win::WindowObject* w = win::FindWindow(MainWindow);
    w->minPlaced = false;
    MoveWindow(MainWindow, 21, kHeight - 56, 32, 32, TRUE);
    w->minPlaced = false;
    POINT start = IconPlace();
    POINT press = OnIcon(5, 5);
    win::user::PointerDown(press);
    for (int i = 1; i <= 4; ++i) win::user::PointerMove(Plus(press, c.by.x * i / 4, c.by.y * i / 4));
    // While the drag goes on the layer has the icon where the user sees it.
    if (c.expected.x || c.expected.y) {
      EXPECT_FALSE(win::UncoveredDesktop().Contains(press.x + c.by.x, press.y + c.by.y));
    }
    win::user::PointerUp(Plus(press, c.by.x, c.by.y));
    RunFor(kDoubleClick + 10);
    EXPECT_EQ(IconPlace(), Plus(start, c.expected.x, c.expected.y));
    EXPECT_EQ(win::user::IconMenuOpen(), c.expected.x == 0 && c.expected.y == 0) << "only a click opens the menu";
    if (std::abs(c.expected.x) > 40) {
      EXPECT_TRUE(win::UncoveredDesktop().Contains(start.x + 16, start.y + 16)) << "its old place is desktop again";
      EXPECT_FALSE(win::UncoveredDesktop().Contains(IconPlace().x + 16, IconPlace().y + 16));
    }
    win::user::PointerDown(POINT{300, 100});
  }
}

TEST_F(Icon, MoveInTheMenuMakesTheIconFollowThePointerUntilAClick) {
  struct Case {
    const char* why;
    std::function<void(POINT end)> finish;
    bool placed;
  } cases[] = {
      {"a click puts it down, anywhere", [](POINT end) {
         EXPECT_TRUE(win::user::PointerDown(end));
         EXPECT_TRUE(win::user::PointerUp(end));
       }, true},
      {"Enter puts it down", [](POINT) { EXPECT_TRUE(win::user::IconKey(win::IconKey::Enter)); }, true},
      {"Escape takes it back", [](POINT) { EXPECT_TRUE(win::user::IconKey(win::IconKey::Escape)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    POINT start = IconPlace();
    win::user::PointerDown(OnIcon(16, 16));
    win::user::PointerUp(OnIcon(16, 16));
    RunFor(kDoubleClick + 10);
    ASSERT_TRUE(win::user::ChooseFromIconMenu(win::IconCommand::Move));
    // The icon goes with the pointer from where it was when the Move began: on the icon.
    POINT from = OnIcon(16, 16);
    win::user::PointerMove(Plus(from, 150, -200));
    EXPECT_EQ(IconPlace(), Plus(start, 150, -200));
    win::user::PointerMove(Plus(from, 250, -180));
    EXPECT_EQ(IconPlace(), Plus(start, 250, -180));
    c.finish(Plus(from, 250, -180));
    RunFor(kDoubleClick + 10);
    EXPECT_EQ(IconPlace(), c.placed ? Plus(start, 250, -180) : start);
    EXPECT_FALSE(win::user::IconMenuOpen()) << "the click that ends a Move is no click on the icon";
    // The Move is over: the pointer's moves leave the icon alone.
    win::user::PointerMove(POINT{10, 10});
    EXPECT_EQ(IconPlace(), c.placed ? Plus(start, 250, -180) : start);
    EXPECT_EQ(win::user::OpenDialogCount(), 0);
    MoveWindow(MainWindow, start.x, start.y, 32, 32, TRUE);
  }
}

TEST_F(Icon, APlaceTheUserChoseOutlivesTheDialogAndTheWorkArea) {
  win::user::PointerDown(OnIcon(5, 5));
  win::user::PointerMove(OnIcon(105, -195));
  win::user::PointerUp(OnIcon(100, -200));
  POINT placed = IconPlace();
  bool dialog = false;
  At(0, [] { win::user::PointerDown(OnIcon(16, 16)); });
  At(20, [] { win::user::PointerUp(OnIcon(16, 16)); });
  At(100, [] { win::user::PointerDown(OnIcon(16, 16)); });
  At(120, [] { win::user::PointerUp(OnIcon(16, 16)); });
  ExpectMainDialogAt(300, &dialog);
  RunFor(600);
  EXPECT_TRUE(dialog);
  EXPECT_EQ(IconPlace(), placed) << "back where the user put it, not in its slot";
  win::headless::SetWorkArea(RECT{0, 0, kWidth, kHeight - 30});
  EXPECT_EQ(IconPlace(), placed);
  win::headless::SetWorkArea(RECT{0, 0, 200, 200});
  EXPECT_EQ(IconPlace(), placed) << "the work area moves only slotted icons";
}

TEST_F(Icon, CloseInTheMenuEndsTheProgram) {
  win::user::PointerDown(OnIcon(16, 40));
  win::user::PointerUp(OnIcon(16, 40));
  RunFor(kDoubleClick + 10);
  ASSERT_TRUE(win::user::ChooseFromIconMenu(win::IconCommand::Close));
  RunFor(10);
  EXPECT_FALSE(IsWindow(MainWindow));
}

}  // namespace
