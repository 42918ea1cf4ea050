// The docks' struts as rectangles of the screen, and what they leave of each monitor: struts
// count from the screen's edges, so a panel at the bottom of a shorter monitor is a tall strut
// over that monitor's columns alone.
#include "win/x11/x11_work_area.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using win::x11::LessStruts;
using win::x11::StrutRects;

// Checks how StrutRects turns a dock's published values into screen rectangles, and how LessStruts
// cuts those from one monitor. The table runs both in sequence for each case, and a last test
// feeds them an extreme value. The function here only prints a rectangle for failure messages.
std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// In the tall strut case, 254 rows from the bottom of a 1024-row screen start at row 770, which
// takes 30 of the shorter monitor's 800 rows.
TEST(Struts, EachDockKeepsItsEdgeOfTheMonitorsItLiesOn) {
  const RECT shortLeft{0, 0, 1280, 800}, tallRight{1280, 0, 2560, 1024};
  struct Case {
    const char* why;
    // Left, right, top and bottom widths, then a start and end along each edge in the same order.
    // Ends are inclusive: 0 to 1279 covers 1280 columns.
    std::vector<std::uint32_t> strut;  // as published
    int width, height;                 // the screen
    RECT monitor, work;
  } cases[] = {
      {"i3's bar: 20 rows at the bottom, partial", {0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0, 799}, 800, 600,
       {0, 0, 800, 600}, {0, 0, 800, 580}},
      {"a panel at the bottom of the taller monitor leaves the shorter one whole",
       {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1280, 2559}, 2560, 1024, shortLeft, shortLeft},
      {"... and takes its own", {0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 1280, 2559}, 2560, 1024, tallRight,
       {1280, 0, 2560, 994}},
      {"a panel at the bottom of the shorter monitor is a tall strut over its columns",
       {0, 0, 0, 254, 0, 0, 0, 0, 0, 0, 0, 1279}, 2560, 1024, shortLeft, {0, 0, 1280, 770}},
      {"... that leaves the taller one whole", {0, 0, 0, 254, 0, 0, 0, 0, 0, 0, 0, 1279}, 2560, 1024, tallRight,
       tallRight},
      {"_NET_WM_STRUT alone: the whole top edge", {0, 0, 24, 0}, 2560, 1024, tallRight, {1280, 24, 2560, 1024}},
      {"a left dock on the left monitor", {48, 0, 0, 0, 0, 799, 0, 0, 0, 0, 0, 0}, 2560, 1024, shortLeft,
       {48, 0, 1280, 800}},
      {"a right dock, from the screen's right edge", {0, 40, 0, 0, 0, 0, 0, 1023, 0, 0, 0, 0}, 2560, 1024, tallRight,
       {1280, 0, 2520, 1024}},
      {"a strut of nothing", {0, 0, 0, 0}, 800, 600, {0, 0, 800, 600}, {0, 0, 800, 600}},
      {"too few values: none", {0, 0, 30}, 800, 600, {0, 0, 800, 600}, {0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<RECT> rects = StrutRects(c.strut.data(), int(c.strut.size()), c.width, c.height);
    RECT work = LessStruts(c.monitor, rects);
    EXPECT_EQ(work, c.work) << Text(work);
  }
}

TEST(Struts, AValueFarPastTheScreenCutsNoMoreThanTheMonitor) {
  // Taken as a signed int this is -1, and 600 - (-1) = 601 would put the strut below the screen
  // and leave the monitor whole.
  const std::uint32_t huge[] = {0, 0, 0, 0xFFFFFFFFu};
  RECT work = LessStruts(RECT{0, 0, 800, 600}, StrutRects(huge, 4, 800, 600));
  EXPECT_EQ(work.top, 0);
  // A bottom above the top also counts as nothing left, so the exact value is left open.
  EXPECT_LE(work.bottom, work.top) << "nothing left, and no wrap past the top: " << Text(work);
}

}  // namespace
