// The window region builders and the icon's launch point: which windows count, that the
// result does not depend on the stack, that a rebuild frees what it replaces, and the
// fallback when the icon's position cannot be read.
#include "support/program.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using win::headless::PlaceWindow;

constexpr RECT IconRect{21, 424, 53, 456};  // the first icon slot on 640 x 480

// Fixture for a desktop whose only visible window at the start is the program's minimised main
// window. The tests place further windows, rebuild the region and compare it with one put together
// by hand from plain rectangles.
class WindowRegion : public ::testing::Test {
 protected:
  void SetUp() override {
    test::FreshDesktop(640, 480);
    RegisterMainClass(GetProgramInstance());
    DesktopWindow = GetDesktopWindow();
    // Created minimised, so the 250 by 190 given here never shows up in the region: what counts is
    // the 32 by 32 icon, IconRect. It has to follow FreshDesktop, which resets the program's
    // state.
    MainWindow = CreateWindow("WndFennimaw", "Fennimaw", WS_MINIMIZE | WS_CAPTION, CW_USEDEFAULT,
                              CW_USEDEFAULT, 250, 190, HWND(), HMENU(), GetProgramInstance(), nullptr);
    ShowIcon();
  }
  void TearDown() override {
    DeleteObject(region);
    DeleteObject(expected);
  }

  // Rebuilds `region` with the Block pattern's callback.
  void Rebuild(WNDENUMPROC callback = ADDTOSUMRGN) { RebuildWindowRgn(&region, callback); }

  // The union of the rectangles, made without the builder.
  HRGN Union(const std::vector<RECT>& rects) {
    // The fixture owns the result: a handle returned here is good only until the next call or
    // TearDown, and callers must not delete it.
    DeleteObject(expected);
    // An empty region to start from, so that OR adds exactly the listed rectangles and overlaps
    // count once.
    expected = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& rc : rects) {
      HRGN part = CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
      CombineRgn(expected, expected, part, RGN_OR);
      DeleteObject(part);
    }
    return expected;
  }

  bool Holds(int x, int y) { return PtInRegion(region, x, y) == TRUE; }

  // Constructed before SetUp runs, so the settings path already points at the temporary folder
  // when the desktop is set up.
  test::ConfigFolder config;
  HRGN region;
  HRGN expected;
};

TEST_F(WindowRegion, OnlyTheIconIsExactlyItsRectangle) {
  Rebuild();
  EXPECT_EQ(EqualRgn(region, Union({IconRect})), TRUE);
  EXPECT_TRUE(Holds(21, 424));
  EXPECT_TRUE(Holds(52, 455));
  EXPECT_FALSE(Holds(53, 440)) << "right edge exclusive";
  EXPECT_FALSE(Holds(30, 456)) << "bottom edge exclusive";
}

TEST_F(WindowRegion, WhichWindowsCount) {
  struct Case {
    const char* why;
    std::vector<RECT> visible;
    std::vector<RECT> hidden;
  };
  // Coordinates are compared unclipped: the last window must count out to 700, 520 although the
  // screen ends at 640, 480.
  const Case cases[] = {
      {"two overlapping windows", {RECT{100, 100, 300, 200}, RECT{250, 150, 400, 300}}, {}},
      {"a window wholly covered by another", {RECT{100, 100, 150, 150}, RECT{50, 50, 400, 400}}, {}},
      {"a window partly covered by the one above", {RECT{500, 10, 560, 70}, RECT{450, 0, 540, 40}}, {}},
      {"a hidden window does not count", {RECT{100, 100, 200, 200}}, {RECT{300, 50, 500, 250}}},
      {"a window partly off the screen", {RECT{600, 440, 700, 520}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<HWND> placed;
    for (const RECT& rc : c.visible) placed.push_back(PlaceWindow(rc, true));
    for (const RECT& rc : c.hidden) placed.push_back(PlaceWindow(rc, false));
    std::vector<RECT> counted = c.visible;
    counted.push_back(IconRect);
    Rebuild();
    EXPECT_EQ(EqualRgn(region, Union(counted)), TRUE);
    // The next case must start from the icon alone, or this case's windows would be in its region
    // too.
    for (HWND h : placed) DestroyWindow(h);
  }
}

TEST_F(WindowRegion, NoVisibleWindowGivesAnEmptyRegion) {
  ShowWindow(MainWindow, SW_HIDE);  // as while the main dialog is up
  PlaceWindow(RECT{100, 100, 200, 200}, false);
  Rebuild();
  RECT screen{0, 0, 640, 480};
  EXPECT_EQ(RectInRegion(region, &screen), FALSE);
  HRGN empty = CreateRectRgn(0, 0, 0, 0);
  // The return value tells more than the check against the screen: NULLREGION means there is no
  // area off the screen either, and a bad handle would give ERROR instead.
  EXPECT_EQ(CombineRgn(empty, region, empty, RGN_OR), NULLREGION);
  DeleteObject(empty);
}

TEST_F(WindowRegion, WhileTheMainDialogIsUpItCountsAndTheIconDoesNot) {
  ShowWindow(MainWindow, SW_HIDE);
  // The main window's 250 by 190 centred on 640 x 480: (640 - 250) / 2 = 195 and (480 - 190) / 2 =
  // 145.
  HWND dialog = PlaceWindow(RECT{195, 145, 445, 335});  // stands in for the dialog
  Rebuild();
  EXPECT_EQ(EqualRgn(region, Union({RECT{195, 145, 445, 335}})), TRUE);
  DestroyWindow(dialog);
}

TEST_F(WindowRegion, RebuildingFreesTheOldRegionAndFollowsMoves) {
  HWND w = PlaceWindow(RECT{100, 100, 200, 200});
  Rebuild();
  HRGN before = CreateRectRgn(0, 0, 0, 0);
  // A copy of the area, needed because the next rebuild deletes the region itself. It is made
  // before the count below, so that only the rebuild can change that number.
  CombineRgn(before, region, before, RGN_OR);
  const int regions = win::LiveObjects(win::ObjectKind::Region);
  Rebuild();
  EXPECT_EQ(win::LiveObjects(win::ObjectKind::Region), regions) << "the old region was deleted";
  EXPECT_EQ(EqualRgn(region, before), TRUE) << "nothing moved";
  MoveWindow(w, 300, 100, 100, 100, TRUE);
  Rebuild();
  EXPECT_EQ(EqualRgn(region, before), FALSE);
  EXPECT_TRUE(Holds(350, 150));
  EXPECT_FALSE(Holds(150, 150));
  DeleteObject(before);
}

TEST_F(WindowRegion, EachPatternKeepsItsOwnRegion) {
  HRGN quix = HRGN();
  PlaceWindow(RECT{100, 100, 200, 200});
  Rebuild(ADDTOSUMRGN);
  // Both callbacks see the same windows, so the areas must match while the handles differ.
  RebuildWindowRgn(&quix, ADDWINDOWRGN);
  EXPECT_NE(quix, region);
  EXPECT_EQ(EqualRgn(quix, region), TRUE);
  DeleteObject(quix);
  EXPECT_TRUE(Holds(150, 150)) << "deleting one leaves the other";
}

TEST_F(WindowRegion, TheCallbacksGoOnForEveryWindow) {
  HWND hidden = PlaceWindow(RECT{1, 1, 2, 2}, false);
  // EnumWindows stops at the first callback that returns 0, so a skipped hidden window must still
  // give 1, or the windows after it would be missed.
  for (WNDENUMPROC callback : {ADDTOSUMRGN, ADDWINDOWRGN}) {
    EXPECT_EQ(callback(hidden, 0), 1);
    EXPECT_EQ(callback(MainWindow, 0), 1);
  }
  EXPECT_EQ(EnumWindows(ADDTOSUMRGN, 0), TRUE);
}

TEST_F(WindowRegion, IconLaunchPoint) {
  POINT pt{};
  ASSERT_EQ(IconLaunchPoint(&pt), TRUE);
  // The middle of the icon's top edge: 21 + 32 / 2 = 37, at y 424. After the move below it is 300
  // + 16 = 316, at y 200.
  EXPECT_EQ(pt, (POINT{37, 424}));
  MoveWindow(MainWindow, 300, 200, 32, 32, TRUE);
  ASSERT_EQ(IconLaunchPoint(&pt), TRUE);
  EXPECT_EQ(pt, (POINT{316, 200}));
}

TEST_F(WindowRegion, IconLaunchPointFailsWithoutTheMainWindow) {
  // A marker no icon position here would give. It is not set again between the two failures, a
  // null handle and then a destroyed window, so the last check covers both.
  POINT pt{-5, -5};
  HWND main = MainWindow;
  MainWindow = HWND();
  EXPECT_EQ(IconLaunchPoint(&pt), FALSE);
  MainWindow = main;
  DestroyWindow(MainWindow);
  EXPECT_EQ(IconLaunchPoint(&pt), FALSE);
  EXPECT_EQ(pt, (POINT{-5, -5})) << "left alone for the caller's fallback";
}

TEST(Surface, MeasuresTheDesktop) {
  for (POINT size : {POINT{640, 480}, POINT{1920, 1080}}) {
    test::FreshDesktop(size.x, size.y);
    // Taken again for each size, since FreshDesktop installs a new desktop every time round.
    DesktopWindow = GetDesktopWindow();
    MeasureDesktop();
    EXPECT_EQ(DesktopRect.left, 0);
    EXPECT_EQ(DesktopRect.top, 0);
    EXPECT_EQ(DesktopRect.right, size.x);
    EXPECT_EQ(DesktopRect.bottom, size.y);
  }
  // Only the low 16 bits are kept and read as signed: 32768 is 0x8000, hence -32768, and 65536 + 7
  // wraps to 7.
  EXPECT_EQ(ToShort(32768), -32768);
  EXPECT_EQ(ToShort(-1), -1);
  EXPECT_EQ(ToShort(65536 + 7), 7);
}

}  // namespace
