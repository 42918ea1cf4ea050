// sway's window source against real headless sway: what it reports is where the screenshot
// shows the windows' frames, and it follows moves, closes, raises, workspaces and outputs.
#include "support.h"

#include "win/wayland/compositor_windows.h"
#include "win/wayland/sway_windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <poll.h>

namespace {

using win::wayland::CompositorWindow;
using win::wayland::WindowSource;
using Windows = std::vector<CompositorWindow>;

std::unique_ptr<WindowSource> Open(wltest::Sway& sway,
                                   std::chrono::milliseconds look_every = win::wayland::kLookEvery) {
  std::string why;
  auto source = win::wayland::OpenSwayWindows(sway.SwaySock(), why, look_every);
  EXPECT_TRUE(source) << why;
  return source;
}

const CompositorWindow* Find(const Windows& windows, const std::string& title) {
  for (const auto& w : windows) {
    if (w.title == title) return &w;
  }
  return nullptr;
}

// The titles of the visible windows, bottom first.
std::vector<std::string> VisibleTitles(const Windows& windows) {
  std::vector<std::string> titles;
  for (const auto& w : windows) {
    if (w.visible) titles.push_back(w.title);
  }
  return titles;
}

// Waits on the source's descriptor, dispatching what arrives, until `done` holds of its
// windows. `changed` tells whether a Dispatch on the way said the windows changed.
bool Follow(WindowSource& source, const std::function<bool(const Windows&)>& done, bool* changed = nullptr) {
  return wltest::WaitFor([&] {
    pollfd p{source.Fd(), POLLIN, 0};
    if (poll(&p, 1, 50) > 0 && source.Dispatch() && changed) *changed = true;
    return done(source.Windows());
  });
}

bool HasFrame(const Windows& windows, const std::string& title, const RECT& rect) {
  const CompositorWindow* w = Find(windows, title);
  return w && w->rect == rect;
}

// The frame a screenshot shows: the box of frame-coloured pixels near where it should be.
RECT FrameOnScreen(wltest::Sway& sway, const RECT& near, const std::string& output = "") {
  RECT shown{};
  const RECT around{near.left - 20, near.top - 20, near.right + 20, near.bottom + 20};
  // The tree changes before the frame that shows it is drawn: wait for the picture.
  wltest::WaitFor([&] {
    shown = wltest::BoundsOf(sway.Screenshot(output), wltest::kFramePixel, around);
    return shown == near;
  }, std::chrono::seconds(5));
  return shown;
}

// Frames that touch others: the frame colour on each edge of `frame` and the window's own
// `content` just inside its 2-pixel borders (and below its title bar).
void ExpectFrameEdges(const win::Image& shot, const RECT& frame, std::uint32_t content) {
  const int mid_x = (frame.left + frame.right) / 2, mid_y = (frame.top + frame.bottom) / 2;
  EXPECT_EQ(shot.At(frame.left, mid_y), wltest::kFramePixel);
  EXPECT_EQ(shot.At(frame.left + 2, mid_y), content);
  EXPECT_EQ(shot.At(frame.right - 1, mid_y), wltest::kFramePixel);
  EXPECT_EQ(shot.At(frame.right - 3, mid_y), content);
  EXPECT_EQ(shot.At(mid_x, frame.top), wltest::kFramePixel);
  EXPECT_EQ(shot.At(mid_x, frame.bottom - 1), wltest::kFramePixel);
  EXPECT_EQ(shot.At(mid_x, frame.bottom - 3), content);
}

TEST(WaylandSway, AFloatingWindowIsReportedWhereTheScreenshotShowsItsFrame) {
  wltest::Sway sway;
  ASSERT_TRUE(sway.Running());
  const RECT frame{120, 90, 420, 290};
  const pid_t foot = sway.OpenWindow("fm-test-a", frame, 0x00aa00);
  ASSERT_GT(foot, 0);
  auto source = Open(sway);
  ASSERT_TRUE(source);
  ASSERT_GE(source->Fd(), 0);
  const CompositorWindow* a = Find(source->Windows(), "fm-test-a");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->visible);
  EXPECT_NE(a->id, 0u);
  EXPECT_EQ(a->pid, foot) << "whose window it is";
  // The whole frame: title bar, borders and all, as the user sees the window.
  EXPECT_EQ(a->rect, frame);
  const win::Image shot = sway.Screenshot();
  EXPECT_EQ(FrameOnScreen(sway, frame), a->rect);
  // Inside the frame, below the title bar, the window's own pixels; outside, the desktop.
  EXPECT_EQ(shot.At(frame.left + 50, frame.bottom - 20), 0xFF00AA00u);
  EXPECT_EQ(shot.At(frame.left - 1, frame.top + 50), wltest::kDesktopPixel);
  EXPECT_EQ(shot.At(frame.left + 50, frame.top - 1), wltest::kDesktopPixel);
  EXPECT_EQ(shot.At(frame.right, frame.bottom - 1), wltest::kDesktopPixel);
}

TEST(WaylandSway, AMovedWindowIsNewsAtTheNextLook) {
  // sway sends no event when a floating window moves: the source looks again in a while.
  wltest::Sway sway;
  ASSERT_TRUE(sway.Running());
  ASSERT_GT(sway.OpenWindow("fm-test-a", RECT{50, 60, 250, 210}), 0);
  auto source = Open(sway);
  ASSERT_TRUE(source);
  EXPECT_FALSE(source->Dispatch());  // nothing has happened since it opened

  ASSERT_TRUE(sway.Msg("[app_id=\"fm-test-a\"] move absolute position 400 300"));
  const RECT moved{400, 300, 600, 450};
  bool changed = false;
  EXPECT_TRUE(Follow(*source, [&](const Windows& w) { return HasFrame(w, "fm-test-a", moved); }, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(FrameOnScreen(sway, moved), moved);

  ASSERT_TRUE(sway.Msg("[app_id=\"fm-test-a\"] resize set 300 250"));  // about its centre, 500,375
  const RECT resized{350, 250, 650, 500};
  changed = false;
  EXPECT_TRUE(Follow(*source, [&](const Windows& w) { return HasFrame(w, "fm-test-a", resized); }, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(FrameOnScreen(sway, resized), resized);
}

TEST(WaylandSway, OpeningAndClosingAreNewsWithoutWaitingForALook) {
  wltest::Sway sway;
  ASSERT_TRUE(sway.Running());
  ASSERT_GT(sway.OpenWindow("fm-test-a", RECT{50, 60, 250, 210}), 0);
  auto source = Open(sway, std::chrono::milliseconds(0));
  ASSERT_TRUE(source);

  bool changed = false;
  ASSERT_GT(sway.OpenWindow("fm-test-b", RECT{300, 300, 400, 400}), 0);
  EXPECT_TRUE(Follow(*source, [&](const Windows& w) { return HasFrame(w, "fm-test-b", RECT{300, 300, 400, 400}); }, &changed));
  EXPECT_TRUE(changed);

  changed = false;
  ASSERT_TRUE(sway.CloseWindow("fm-test-a"));
  EXPECT_TRUE(Follow(*source, [&](const Windows& w) { return !Find(w, "fm-test-a"); }, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(VisibleTitles(source->Windows()), std::vector<std::string>{"fm-test-b"});
}

TEST(WaylandSway, TheWindowOnTopOnScreenIsLastInTheList) {
  wltest::Sway sway;
  ASSERT_TRUE(sway.Running());
  // Two floating windows that overlap, over a tiled one.
  ASSERT_GT(sway.OpenWindow("fm-test-tiled", RECT{0, 0, 100, 100}, 0x0000cc), 0);
  ASSERT_TRUE(sway.Tile("fm-test-tiled"));
  ASSERT_GT(sway.OpenWindow("fm-test-a", RECT{100, 100, 400, 300}, 0x00cc00), 0);
  ASSERT_GT(sway.OpenWindow("fm-test-b", RECT{250, 200, 550, 400}, 0xcc00cc), 0);
  auto source = Open(sway);
  ASSERT_TRUE(source);
  const POINT overlap{350, 280};
  const POINT tiled_only{700, 500};

  // The last opened is on top: its pixels where they overlap.
  EXPECT_TRUE(wltest::WaitFor([&] { return sway.Screenshot().At(overlap.x, overlap.y) == 0xFFCC00CC; }));
  EXPECT_EQ(sway.Screenshot().At(tiled_only.x, tiled_only.y), 0xFF0000CCu);
  EXPECT_EQ(VisibleTitles(source->Windows()), (std::vector<std::string>{"fm-test-tiled", "fm-test-a", "fm-test-b"}));
  // A tiled window fills its workspace: here the whole output.
  const CompositorWindow* tiled = Find(source->Windows(), "fm-test-tiled");
  ASSERT_TRUE(tiled);
  EXPECT_EQ(tiled->rect, (RECT{0, 0, 800, 600}));

  // Focus raises the first.
  ASSERT_TRUE(sway.Msg("[app_id=\"fm-test-a\"] focus"));
  EXPECT_TRUE(wltest::WaitFor([&] { return sway.Screenshot().At(overlap.x, overlap.y) == 0xFF00CC00; }));
  bool changed = false;
  EXPECT_TRUE(Follow(*source, [&](const Windows& w) {
    return VisibleTitles(w) == std::vector<std::string>{"fm-test-tiled", "fm-test-b", "fm-test-a"};
  }, &changed));
  EXPECT_TRUE(changed);

  // A fullscreen window covers its output, above the floating ones, which no longer show.
  ASSERT_TRUE(sway.Msg("[app_id=\"fm-test-b\"] fullscreen enable"));
  EXPECT_TRUE(wltest::WaitFor([&] {
    const win::Image shot = sway.Screenshot();
    return shot.At(overlap.x, overlap.y) == 0xFFCC00CC && shot.At(0, 0) == 0xFFCC00CC && shot.At(799, 599) == 0xFFCC00CC;
  }));
  EXPECT_TRUE(Follow(*source, [&](const Windows& w) {
    return !w.empty() && w.back().title == "fm-test-b" && w.back().rect == RECT{0, 0, 800, 600} &&
           VisibleTitles(w) == std::vector<std::string>{"fm-test-b"};
  }));
}

TEST(WaylandSway, TiledWindowsSideBySideStackedAndTabbed) {
  // Tiled frames: each window's share of the workspace, title bar and borders included; in a
  // stack or tabs, the one shown covers them all (its siblings' title bars too), the others
  // are not visible.
  wltest::Sway sway;
  ASSERT_TRUE(sway.Running());
  ASSERT_GT(sway.OpenWindow("fm-test-a", RECT{0, 0, 100, 100}, 0x00cc00), 0);
  ASSERT_TRUE(sway.Tile("fm-test-a"));
  ASSERT_GT(sway.OpenWindow("fm-test-b", RECT{0, 0, 100, 100}, 0xcc00cc), 0);
  ASSERT_TRUE(sway.Tile("fm-test-b"));
  auto source = Open(sway);
  ASSERT_TRUE(source);
  EXPECT_TRUE(Follow(*source, [&](const Windows& w) {
    return HasFrame(w, "fm-test-a", RECT{0, 0, 400, 600}) && HasFrame(w, "fm-test-b", RECT{400, 0, 800, 600});
  }));
  const win::Image shot = sway.Screenshot();
  ExpectFrameEdges(shot, RECT{0, 0, 400, 600}, 0xFF00CC00);
  ExpectFrameEdges(shot, RECT{400, 0, 800, 600}, 0xFFCC00CC);

  for (const char* layout : {"stacking", "tabbed"}) {
    SCOPED_TRACE(layout);
    ASSERT_TRUE(sway.Msg(std::string("[app_id=\"fm-test-b\"] layout ") + layout));
    EXPECT_TRUE(Follow(*source, [&](const Windows& w) {
      return VisibleTitles(w) == std::vector<std::string>{"fm-test-b"} && HasFrame(w, "fm-test-b", RECT{0, 0, 800, 600});
    }));
    EXPECT_TRUE(wltest::WaitFor([&] { return sway.Screenshot().At(200, 300) == 0xFFCC00CC; }));
    const CompositorWindow* b = Find(source->Windows(), "fm-test-b");
    ASSERT_TRUE(b);
    EXPECT_EQ(FrameOnScreen(sway, b->rect), b->rect);
  }
}

TEST(WaylandSway, AWindowOnAnotherWorkspaceIsNotVisible) {
  wltest::Sway sway;
  ASSERT_TRUE(sway.Running());
  ASSERT_GT(sway.OpenWindow("fm-test-a", RECT{100, 100, 300, 250}, 0x00cc00), 0);
  ASSERT_GT(sway.OpenWindow("fm-test-b", RECT{400, 100, 600, 250}, 0xcc00cc), 0);
  auto source = Open(sway);
  ASSERT_TRUE(source);
  ASSERT_TRUE(sway.Msg("[app_id=\"fm-test-b\"] move container to workspace 2"));
  EXPECT_TRUE(Follow(*source, [&](const Windows& w) {
    const CompositorWindow* b = Find(w, "fm-test-b");
    return b && !b->visible && VisibleTitles(w) == std::vector<std::string>{"fm-test-a"};
  }));
  EXPECT_TRUE(wltest::WaitFor([&] { return sway.Screenshot().At(500, 200) == wltest::kDesktopPixel; }));

  ASSERT_TRUE(sway.Msg("workspace 2"));
  EXPECT_TRUE(Follow(*source, [&](const Windows& w) { return VisibleTitles(w) == std::vector<std::string>{"fm-test-b"}; }));
  EXPECT_TRUE(wltest::WaitFor([&] {
    const win::Image shot = sway.Screenshot();
    return shot.At(500, 200) == 0xFFCC00CC && shot.At(200, 200) == wltest::kDesktopPixel;
  }));

  // The scratchpad is no workspace on screen.
  ASSERT_TRUE(sway.Msg("[app_id=\"fm-test-b\"] move scratchpad"));
  EXPECT_TRUE(Follow(*source, [&](const Windows& w) {
    const CompositorWindow* b = Find(w, "fm-test-b");
    return b && !b->visible && VisibleTitles(w).empty();
  }));
  EXPECT_TRUE(wltest::WaitFor([&] { return sway.Screenshot().At(500, 200) == wltest::kDesktopPixel; }));
}

TEST(WaylandSway, TwoOutputsGiveCoordinatesFromTheTopLeftOfTheirUnion) {
  wltest::Sway sway;
  ASSERT_TRUE(sway.Running());
  // HEADLESS-1 at 200,100 and a second output right of it, a little lower: the union's
  // top-left is 200,100, which the desktop counts as 0,0 (and grim's picture starts there).
  const std::string second = sway.AddOutput(640, 480, 1000, 150);
  ASSERT_FALSE(second.empty());
  ASSERT_TRUE(sway.PlaceOutput("HEADLESS-1", 200, 100));
  ASSERT_GT(sway.OpenWindow("fm-test-a", RECT{300, 250, 600, 450}, 0x00cc00), 0);
  ASSERT_GT(sway.OpenWindow("fm-test-b", RECT{1100, 200, 1300, 350}, 0xcc00cc), 0);
  auto source = Open(sway);
  ASSERT_TRUE(source);
  const RECT a{100, 150, 400, 350};
  const RECT b{900, 100, 1100, 250};
  EXPECT_TRUE(HasFrame(source->Windows(), "fm-test-a", a));
  EXPECT_TRUE(HasFrame(source->Windows(), "fm-test-b", b));
  EXPECT_EQ(VisibleTitles(source->Windows()).size(), 2u);  // each on its output's shown workspace
  const win::Image shot = sway.Screenshot();
  EXPECT_EQ(shot.width, 1440);
  EXPECT_EQ(shot.height, 600);
  EXPECT_EQ(FrameOnScreen(sway, a), a);
  EXPECT_EQ(FrameOnScreen(sway, b), b);

  // Moving an output moves the origin with it: HEADLESS-1 up by 100, the union's top-left now
  // 200,0, so the window of the unmoved output is 100 lower in the desktop's coordinates; and
  // what sway did with the other window, the screenshot shows where it is reported.
  ASSERT_TRUE(sway.PlaceOutput("HEADLESS-1", 200, 0));
  const RECT b_after{900, 200, 1100, 350};
  EXPECT_TRUE(Follow(*source, [&](const Windows& w) { return HasFrame(w, "fm-test-b", b_after); }));
  EXPECT_EQ(FrameOnScreen(sway, b_after), b_after);
  const CompositorWindow* a_after = Find(source->Windows(), "fm-test-a");
  ASSERT_TRUE(a_after);
  EXPECT_EQ(FrameOnScreen(sway, a_after->rect), a_after->rect);
}

TEST(WaylandSway, TheChoiceFollowsTheEnvironment) {
  wltest::Sway sway;
  ASSERT_TRUE(sway.Running());
  ASSERT_GT(sway.OpenWindow("fm-test-a", RECT{100, 100, 300, 250}), 0);
  std::string why;
  sway.ExportEnv();
  auto source = win::wayland::OpenWindowSource(why);
  ASSERT_TRUE(source) << why;
  EXPECT_TRUE(HasFrame(source->Windows(), "fm-test-a", RECT{100, 100, 300, 250}));

  unsetenv("SWAYSOCK");
  why.clear();
  EXPECT_FALSE(win::wayland::OpenWindowSource(why));
  EXPECT_NE(why.find("windows are not walls"), std::string::npos) << why;
  EXPECT_EQ(why.find('\n'), std::string::npos);

  setenv("SWAYSOCK", "/nonexistent/sway.sock", 1);
  why.clear();
  EXPECT_FALSE(win::wayland::OpenWindowSource(why));
  EXPECT_NE(why.find("/nonexistent/sway.sock"), std::string::npos) << why;
  unsetenv("SWAYSOCK");
}

TEST(WaylandSway, TheEndOfSwayEndsItsWindows) {
  auto sway = std::make_unique<wltest::Sway>();
  ASSERT_TRUE(sway->Running());
  ASSERT_GT(sway->OpenWindow("fm-test-a", RECT{100, 100, 300, 250}), 0);
  auto source = Open(*sway);
  ASSERT_TRUE(source);
  ASSERT_FALSE(source->Windows().empty());
  sway.reset();
  bool changed = false;
  EXPECT_TRUE(Follow(*source, [](const Windows& w) { return w.empty(); }, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(source->Fd(), -1);
}

// A tree without views' own "visible" (i3's shape, and sway's for a floating container that
// holds several windows): the workspace each output shows decides, by name (sway) or as the
// first of the output's focus list (i3), and nothing of the scratchpad shows.
TEST(WaylandSway, WithoutTheirOwnVisibilityWindowsShowOnTheWorkspaceTheirOutputShows) {
  auto tree = [](const std::string& output_extra) {
    auto window = [](int id, const char* name) {
      return std::string(R"({"type":"floating_con","id":)") + std::to_string(id) + R"(,"name":")" + name +
             R"(","rect":{"x":10,"y":35,"width":100,"height":75},"deco_rect":{"x":10,"y":10,"width":100,"height":25}})";
    };
    return std::string(R"({"type":"root","nodes":[)") +
           R"({"type":"output","name":"__i3","rect":{"x":0,"y":0,"width":800,"height":600},"nodes":[)"
           R"({"type":"workspace","id":9,"name":"__i3_scratch","nodes":[],"floating_nodes":[)" + window(90, "scratch") + "]}]},"
           R"({"type":"output","name":"OUT-1",)" + output_extra + R"("rect":{"x":0,"y":0,"width":800,"height":600},"nodes":[)"
           R"({"type":"workspace","id":4,"name":"1","nodes":[],"floating_nodes":[)" + window(40, "one") + "]},"
           R"({"type":"workspace","id":5,"name":"2","nodes":[],"floating_nodes":[)" + window(50, "two") + "]}]}]}";
  };
  for (const std::string& extra : {std::string(R"("current_workspace":"2",)"), std::string(R"("focus":[5,4],)")}) {
    SCOPED_TRACE(extra);
    Windows windows;
    std::string why;
    ASSERT_TRUE(win::wayland::SwayWindowsFromTree(tree(extra), windows, why)) << why;
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(VisibleTitles(windows), std::vector<std::string>{"two"});
    EXPECT_EQ(Find(windows, "two")->rect, (RECT{10, 10, 110, 110}));
  }
}

}  // namespace
