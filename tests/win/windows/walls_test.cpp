// Which windows hide the desktop and where, from what a backend knows of them: the same
// answers for every backend.
#include "win/desktop_events.h"
#include "win/headless/headless.h"
#include "win/windows/walls.h"
#include "win/win.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Kind = win::WindowFacts::Kind;

struct WallCase {
  // Doubles as the SCOPED_TRACE text, so a failure says which row it came from.
  std::string name;
  win::WindowFacts facts;
  bool wall;
  RECT seen;  // when a wall
};

// The defaults describe a window with no shadow and no known client, so a row spells out only what
// matters to it. Margins run left, top, right, bottom: a shadow of {10, 5, 20, 30} takes {100,
// 100, 400, 300} to {110, 105, 380, 270}.
win::WindowFacts Facts(Kind kind, bool shown, RECT outer, win::Margins shadow = {},
                       std::optional<RECT> client = std::nullopt, win::Margins drawn = {}) {
  win::WindowFacts f;
  f.kind = kind;
  f.shown = shown;
  f.outer = outer;
  f.shadow = shadow;
  // In the same coordinates as the outer rectangle, not relative to its corner; the drawn margins
  // are added outwards from it, so a left edge of 120 with a 4 px side gives 116.
  f.client = client;
  f.frameDrawn = drawn;
  return f;
}

TEST(Walls, EachWindowHidesWhatTheUserSeesOfIt) {
  const RECT frame{100, 100, 400, 300};
  const WallCase cases[] = {
      {"a plain window", Facts(Kind::Window, true, frame), true, frame},
      {"a hidden window", Facts(Kind::Window, false, frame), false, {}},
      {"a desktop shell's window", Facts(Kind::DesktopShell, true, {0, 0, 800, 600}), false, {}},
      {"one of ours", Facts(Kind::Own, true, frame), false, {}},
      {"a compositor's canvas", Facts(Kind::Canvas, true, {0, 0, 800, 600}), false, {}},
      {"a client-side shadow is no wall", Facts(Kind::Window, true, frame, {10, 5, 20, 30}), true,
       {110, 105, 380, 270}},
      {"a shadow larger than the window leaves nothing",
       Facts(Kind::Window, true, frame, {200, 150, 200, 150}), true, {300, 250, 300, 250}},
      // A frame with invisible resize borders: the client at (120,140)-(380,280), the
      // manager drawing 4 px sides, a 20 px title and a 4 px foot around it.
      {"only the drawn part of a frame",
       Facts(Kind::Window, true, frame, {}, RECT{120, 140, 380, 280}, {4, 20, 4, 4}), true,
       {116, 120, 384, 284}},
      {"frame extents reaching outside the frame window are someone else's",
       Facts(Kind::Window, true, frame, {}, RECT{120, 140, 380, 280}, {40, 60, 4, 4}), true, frame},
      {"a framed client's own shadow comes off the drawn frame",
       Facts(Kind::Window, true, frame, {2, 2, 2, 2}, RECT{120, 140, 380, 280}, {4, 20, 4, 4}), true,
       {118, 122, 382, 282}},
  };
  for (const WallCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(win::IsWall(c.facts), c.wall);
    // The place is compared only for walls; the empty rectangle in the other rows is filler. An
    // empty place can still belong to a wall, as with the oversized shadow.
    if (c.wall) {
      EXPECT_EQ(win::WallOf(c.facts), c.seen);
    }
  }
}

TEST(Walls, TheLayerHidesTheDesktopExactlyWhereTheWallsStand) {
  win::headless::Install();
  HWND framed = win::events::WindowAppeared(
      Facts(Kind::Window, true, {100, 100, 400, 300}, {}, RECT{120, 140, 380, 280}, {4, 20, 4, 4}), "");
  RECT rc;
  ASSERT_TRUE(GetWindowRect(framed, &rc));
  // The layer keeps the wall as the window's rectangle, not the outer frame at 100, 100 that was
  // reported.
  EXPECT_EQ(rc, (RECT{116, 120, 384, 284}));
  EXPECT_TRUE(IsWindowVisible(framed));

  win::events::WindowMoved(framed, Facts(Kind::Window, false, {100, 100, 400, 300}));
  EXPECT_FALSE(IsWindowVisible(framed)) << "unmapped, it hides nothing";
  // Reported as shown, so its kind alone must keep it invisible; a known window's kind may change
  // between reports.
  win::events::WindowMoved(framed, Facts(Kind::DesktopShell, true, {0, 0, 640, 480}));
  EXPECT_FALSE(IsWindowVisible(framed)) << "it turned out to be the desktop itself";
  win::ResetLayer();
}

}  // namespace
