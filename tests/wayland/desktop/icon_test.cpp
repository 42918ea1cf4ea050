// The icon on headless sway, as a user sees it and works it: a click opens its menu just above
// it, drawn in the compositor's screenshot, and the pointer or the keyboard chooses there; a
// click on the icon gives it the keyboard, so that Enter opens the main dialog, and a click on
// the bare desktop takes the keyboard away again.
#include "program.h"
#include "support.h"
#include "virtual_pointer.h"

#include "win/icon/icon_layout.h"
#include "win/drawing/png.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// The title box's colour while the icon has the keyboard.
constexpr std::uint32_t kFocusedTitle = 0xFF000080;
// Where the pointer waits, away from the icon and its menu: the compositor draws it.
constexpr POINT kAside{kWidth * 3 / 4, kHeight / 4};

// The bounding box of what is not the desktop's colour in `area`; empty when nothing.
RECT Drawn(const win::Image& shot, const RECT& area) {
  RECT box{};
  bool any = false;
  for (int y = area.top; y < area.bottom && y < shot.height; ++y)
    for (int x = area.left; x < area.right && x < shot.width; ++x) {
      if (shot.At(x, y) == wltest::kDesktopPixel) continue;
      if (!any) box = RECT{x, y, x + 1, y + 1};
      box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
      any = true;
    }
  return box;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
bool MenuSized(const RECT& r) { return r.right - r.left >= 40 && r.bottom - r.top >= 30; }

// The desktop's left quarter above the icon's cell, where its menu stands (and no dialog,
// which the compositor centres).
RECT AboveIcon(const RECT& cell) { return RECT{0, 0, kWidth / 4, cell.top}; }

// The icon's title box under its cell (the title's width varies; its middle does not).
RECT TitleMiddle(const RECT& cell) {
  const int y = cell.bottom + win::kTitleGap;
  return RECT{cell.left + 8, y + 2, cell.right - 8, y + win::kTitleHeight - 2};
}

bool TitleFocused(const win::Image& shot, const RECT& cell) {
  const RECT t = TitleMiddle(cell);
  // Both ends of the box: the text in the middle is drawn in white.
  return shot.width == kWidth && shot.At(t.left, t.top) == kFocusedTitle && shot.At(t.right - 1, t.bottom - 1) == kFocusedTitle;
}

bool ShowsWindowTitled(wltest::Sway& sway, const std::string& title) {
  return sway.Get("get_tree").find("\"name\": \"" + title + "\"") != std::string::npos;
}

struct Desk {
  wltest::Sway& sway;
  wltest::VirtualPointer& pointer;
  RECT cell;

  void MoveTo(POINT p) { pointer.MoveTo(p.x, p.y, kWidth, kHeight); }
  win::Image Shot() { return sway.Screenshot(); }

  // Clicks the icon until its menu shows in `where` (the first motions may come before the
  // program has the seat's pointer); the menu's box, empty when it never showed.
  RECT OpenMenu() { return OpenMenu(AboveIcon(cell)); }
  RECT OpenMenu(const RECT& where) {
    RECT menu{};
    // Nothing there yet (the pointer's sprite where it started, a window the compositor is
    // still placing).
    MoveTo(kAside);
    if (!wltest::WaitFor([&] { return Empty(Drawn(Shot(), where)); })) return menu;
    wltest::WaitFor([&] {
      MoveTo(POINT{cell.left + 15, cell.top + 16});
      MoveTo(POINT{cell.left + 16, cell.top + 16});
      pointer.Click();
      MoveTo(kAside);
      // Bigger than the pointer's sprite, which a shot may still show where it was.
      return wltest::WaitFor([&] { return MenuSized(menu = Drawn(Shot(), where)); },
                             std::chrono::seconds(3));
    });
    return menu;
  }
  bool MenuGone() {
    return wltest::WaitFor([&] { return Empty(Drawn(Shot(), AboveIcon(cell))); });
  }
  // During a Move: moves the pointer to `to` until the icon has left its cell (the first
  // motions may come before the program follows).
  bool FollowTo(POINT to) {
    return wltest::WaitFor([&] {
      MoveTo(POINT{to.x - 1, to.y});
      MoveTo(to);
      return wltest::WaitFor([&] { return Empty(Drawn(Shot(), cell)); }, std::chrono::seconds(2));
    });
  }
};

struct Session {
  wltest::Sway sway{kWidth, kHeight};
  wltest::Keyboard keys{sway.Env()};
  wltest::Home home;
  wltest::Program program{{"0"}, wltest::Environment(sway, home)};
  wltest::VirtualPointer pointer{sway.WaylandDisplay()};
  RECT cell = win::IconCell(win::IconSlotOrigin(RECT{0, 0, kWidth, kHeight}, 0));
  Desk desk{sway, pointer, cell};

  bool Up() {
    return sway.Running() && pointer.Ok() &&
           wltest::WaitFor([&] { return !Empty(Drawn(sway.Screenshot(), cell)); });
  }
};

TEST(WaylandIcon, AClickShowsTheMenuJustAboveTheIconWherePointingHighlightsAndCloseEndsTheProgram) {
  Session s;
  ASSERT_TRUE(s.Up()) << s.program.Stderr();
  const win::Image before = s.desk.Shot();
  const RECT menu = s.desk.OpenMenu();
  ASSERT_FALSE(Empty(menu)) << s.program.Stderr();
  const win::Image shown = s.desk.Shot();
  // FENNIMAW_TEST_DUMP=DIR: the README's picture, the bottom-left of the screen.
  if (const char* dump = std::getenv("FENNIMAW_TEST_DUMP")) {
    const RECT part{0, std::max<LONG>(0, menu.top - 24), std::min<LONG>(kWidth, menu.right + 120), kHeight};
    win::Image picture(part.right - part.left, part.bottom - part.top);
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) picture.At(x, y) = shown.At(part.left + x, part.top + y);
    win::WritePng(picture, std::string(dump) + "/wayland-menu.png");
  }
  // Standing on the icon's top edge, over the icon, and nowhere near the middle of the screen,
  // where a compositor puts a window of its own.
  EXPECT_EQ(menu.bottom, s.cell.top);
  EXPECT_LE(menu.left, s.cell.left);
  EXPECT_GE(menu.right, s.cell.right);
  EXPECT_EQ(shown.At(kWidth / 2, kHeight / 2), wltest::kDesktopPixel);
  // It covers nothing of the icon's picture.
  int covered = 0;
  for (int y = s.cell.top; y < s.cell.bottom; ++y)
    for (int x = s.cell.left; x < s.cell.right; ++x) covered += shown.At(x, y) != before.At(x, y);
  EXPECT_EQ(covered, 0) << "pixels of the icon's cell changed";
  // Room for three items, one above another.
  EXPECT_GE(menu.bottom - menu.top, 3 * 14);
  EXPECT_GE(menu.right - menu.left, 2 * win::kIconSize);
  // The pointer on the last item, Close, highlights it: its row changes across the menu's width
  // (at its right end too, far from the pointer's sprite).
  const POINT onClose{menu.left + 12, menu.bottom - 8};
  s.desk.MoveTo(onClose);
  const RECT closeEnd{menu.right - 24, menu.bottom - 10, menu.right - 4, menu.bottom - 6};
  EXPECT_TRUE(wltest::WaitFor([&] {
    const win::Image now = s.desk.Shot();
    for (int y = closeEnd.top; y < closeEnd.bottom; ++y)
      for (int x = closeEnd.left; x < closeEnd.right; ++x)
        if (now.At(x, y) == shown.At(x, y)) return false;
    return true;
  })) << "no highlight on Close";
  s.pointer.Click();
  EXPECT_EQ(s.program.Wait(), 0) << s.program.Stderr();
}

// Escape takes the menu down; the icon keeps the keyboard, and Enter opens the main dialog.
TEST(WaylandIcon, EscapeTakesTheMenuDownAndEnterOnTheClickedIconOpensTheMainDialog) {
  Session s;
  ASSERT_TRUE(s.Up()) << s.program.Stderr();
  ASSERT_FALSE(Empty(s.desk.OpenMenu())) << s.program.Stderr();
  EXPECT_TRUE(TitleFocused(s.desk.Shot(), s.cell)) << "the click gave the icon the keyboard";
  ASSERT_TRUE(s.keys.Type("Escape"));
  ASSERT_TRUE(s.desk.MenuGone()) << s.program.Stderr();
  EXPECT_TRUE(s.program.Alive());
  EXPECT_TRUE(TitleFocused(s.desk.Shot(), s.cell));
  EXPECT_FALSE(ShowsWindowTitled(s.sway, "Fennimaw"));
  ASSERT_TRUE(s.keys.Type("Return"));
  EXPECT_TRUE(wltest::WaitFor([&] { return ShowsWindowTitled(s.sway, "Fennimaw"); })) << s.program.Stderr();
  s.program.Signal(SIGTERM);
  EXPECT_EQ(s.program.Wait(), 0) << s.program.Stderr();
}

// The keys go round the items (Close is the last, Restore the first) and Enter chooses the
// highlighted one: Restore opens the main dialog.
TEST(WaylandIcon, UpAndDownGoRoundTheMenuAndEnterChoosesTheHighlightedItem) {
  Session s;
  ASSERT_TRUE(s.Up()) << s.program.Stderr();
  ASSERT_FALSE(Empty(s.desk.OpenMenu())) << s.program.Stderr();
  for (const char* key : {"Up", "Down", "Return"}) ASSERT_TRUE(s.keys.Type(key)) << key;
  EXPECT_TRUE(wltest::WaitFor([&] { return ShowsWindowTitled(s.sway, "Fennimaw"); })) << s.program.Stderr();
  EXPECT_TRUE(s.desk.MenuGone());
  s.program.Signal(SIGTERM);
  EXPECT_EQ(s.program.Wait(), 0) << s.program.Stderr();
}

// After a click on the bare desktop or on a window Enter is no longer the icon's; a click on
// the icon makes it so again.
TEST(WaylandIcon, AClickOffTheIconTakesTheKeyboardFromIt) {
  const RECT window{450, 320, 750, 520};  // away from where the pointer waits
  const struct {
    const char* where;
    bool window;
  } cases[] = {{"on the bare desktop", false}, {"on a window", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    Session s;
    ASSERT_TRUE(s.Up()) << s.program.Stderr();
    if (c.window) {
      ASSERT_GT(s.sway.OpenWindow("fm-test-keys", window), 0);
    }
    ASSERT_FALSE(Empty(s.desk.OpenMenu())) << s.program.Stderr();
    ASSERT_TRUE(s.keys.Type("Escape"));
    ASSERT_TRUE(s.desk.MenuGone());
    ASSERT_TRUE(TitleFocused(s.desk.Shot(), s.cell));
    s.desk.MoveTo(c.window ? POINT{(window.left + window.right) / 2, (window.top + window.bottom) / 2}
                           : POINT{kWidth / 2, kHeight / 2 + 100});
    s.pointer.Click();
    s.desk.MoveTo(kAside);
    ASSERT_TRUE(wltest::WaitFor([&] { return !TitleFocused(s.desk.Shot(), s.cell); })) << "the title shows focus";
    ASSERT_TRUE(s.keys.Type("Return"));
    // The menu that a click opens comes after the program has read the Enter before it, and
    // after the double-click time, by which a dialog it opened would show.
    ASSERT_FALSE(Empty(s.desk.OpenMenu())) << s.program.Stderr();
    EXPECT_FALSE(ShowsWindowTitled(s.sway, "Fennimaw")) << "Enter off the icon opened the dialog";
    ASSERT_TRUE(s.keys.Type("Escape"));
    ASSERT_TRUE(s.desk.MenuGone());
    ASSERT_TRUE(s.keys.Type("Return"));
    EXPECT_TRUE(wltest::WaitFor([&] { return ShowsWindowTitled(s.sway, "Fennimaw"); })) << s.program.Stderr();
    s.program.Signal(SIGTERM);
    EXPECT_EQ(s.program.Wait(), 0) << s.program.Stderr();
  }
}

// The menu's Move by its letter: the icon follows the pointer; Escape puts it back where it
// was, a click puts it down where it is.
TEST(WaylandIcon, MoveFromTheMenuByItsLetterFollowsThePointerUntilEscapeOrAClick) {
  Session s;
  ASSERT_TRUE(s.Up()) << s.program.Stderr();
  const POINT from{s.cell.left + 16, s.cell.top + 16};
  constexpr int kDx = 300, kDy = -250;
  const RECT moved{s.cell.left + kDx, s.cell.top + kDy, s.cell.right + kDx, s.cell.bottom + kDy};
  for (const char* end : {"Escape", "click"}) {
    SCOPED_TRACE(end);
    ASSERT_FALSE(Empty(s.desk.OpenMenu())) << s.program.Stderr();
    // The Move starts where the pointer is when it is chosen.
    s.desk.MoveTo(from);
    ASSERT_TRUE(s.keys.Type("m"));
    ASSERT_TRUE(s.desk.MenuGone());
    ASSERT_TRUE(s.desk.FollowTo(POINT{from.x + kDx, from.y + kDy})) << "the icon never left its cell";
    if (std::string(end) == "Escape") {
      ASSERT_TRUE(s.keys.Type("Escape"));
      s.desk.MoveTo(kAside);
      EXPECT_TRUE(wltest::WaitFor([&] {
        const win::Image shot = s.desk.Shot();
        return !Empty(Drawn(shot, s.cell)) && Empty(Drawn(shot, moved));
      })) << "the icon is not back in its cell";
    } else {
      s.pointer.Click();
      s.desk.MoveTo(kAside);
      EXPECT_TRUE(wltest::WaitFor([&] {
        const win::Image shot = s.desk.Shot();
        return Empty(Drawn(shot, s.cell)) && !Empty(Drawn(shot, moved));
      })) << "the icon is not where it was put down";
      // The pointer moving on leaves it there.
      EXPECT_TRUE(Empty(Drawn(s.desk.Shot(), s.cell)));
    }
  }
  s.program.Signal(SIGTERM);
  EXPECT_EQ(s.program.Wait(), 0) << s.program.Stderr();
}

// Put down at the top of the screen, where no menu fits above it, the icon has its menu
// below its title instead.
TEST(WaylandIcon, WithNoRoomAboveTheIconItsMenuStandsBelowIt) {
  Session s;
  ASSERT_TRUE(s.Up()) << s.program.Stderr();
  const POINT from{s.cell.left + 16, s.cell.top + 16};
  const int dy = 8 - s.cell.top;
  const RECT top{s.cell.left, s.cell.top + dy, s.cell.right, s.cell.bottom + dy};
  ASSERT_FALSE(Empty(s.desk.OpenMenu())) << s.program.Stderr();
  s.desk.MoveTo(from);
  ASSERT_TRUE(s.keys.Type("m"));
  ASSERT_TRUE(s.desk.MenuGone());
  ASSERT_TRUE(s.desk.FollowTo(POINT{from.x, from.y + dy}));
  s.pointer.Click();
  s.desk.MoveTo(kAside);
  ASSERT_TRUE(wltest::WaitFor([&] { return !Empty(Drawn(s.desk.Shot(), top)); })) << "the icon is not at the top";
  s.desk.cell = top;
  const int titleBottom = top.bottom + win::kTitleGap + win::kTitleHeight;
  const RECT menu = s.desk.OpenMenu(RECT{0, titleBottom, kWidth / 4, kHeight / 2});
  ASSERT_FALSE(Empty(menu)) << s.program.Stderr();
  EXPECT_EQ(menu.top, titleBottom);
  EXPECT_GE(menu.bottom - menu.top, 3 * 14);
  s.program.Signal(SIGTERM);
  EXPECT_EQ(s.program.Wait(), 0) << s.program.Stderr();
}

// A press on the icon and a pull drag it; the release puts it down, and its menu then stands
// above its new place.
TEST(WaylandIcon, APressAndAPullDragTheIcon) {
  Session s;
  ASSERT_TRUE(s.Up()) << s.program.Stderr();
  const POINT from{s.cell.left + 16, s.cell.top + 16};
  constexpr int kDx = 200, kDy = -200;
  const RECT moved{s.cell.left + kDx, s.cell.top + kDy, s.cell.right + kDx, s.cell.bottom + kDy};
  // Pressed on the icon (the first motions may come before the program has the pointer),
  // pulled until the icon has left its cell.
  ASSERT_TRUE(wltest::WaitFor([&] {
    s.desk.MoveTo(POINT{from.x - 1, from.y});
    s.desk.MoveTo(from);
    s.pointer.Left(true);
    for (int step = 1; step <= 4; ++step) s.desk.MoveTo(POINT{from.x + kDx * step / 4, from.y + kDy * step / 4});
    if (wltest::WaitFor([&] { return Empty(Drawn(s.desk.Shot(), s.cell)); }, std::chrono::seconds(2))) return true;
    s.pointer.Left(false);
    return false;
  })) << s.program.Stderr();
  s.pointer.Left(false);
  s.desk.MoveTo(kAside);
  EXPECT_TRUE(wltest::WaitFor([&] {
    const win::Image shot = s.desk.Shot();
    return Empty(Drawn(shot, s.cell)) && !Empty(Drawn(shot, moved));
  })) << "the icon is not where it was dragged";
  s.desk.cell = moved;
  const RECT menuArea{moved.left - 40, 0, moved.right + 120, moved.top};
  const RECT menu = s.desk.OpenMenu(menuArea);
  ASSERT_FALSE(Empty(menu));
  s.program.Signal(SIGTERM);
  EXPECT_EQ(s.program.Wait(), 0) << s.program.Stderr();
}

}  // namespace
