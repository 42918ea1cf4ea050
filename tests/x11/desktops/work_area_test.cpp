// The program on monitors of different heights and beside a panel, read from the screen: the
// icon lies on a monitor, inside its work area, and the parade walks along the bottom of the
// work area of each monitor; the work area comes from a dock's strut where no window manager
// publishes one (as under i3).
#include "desktop.h"

#include "win/headless/headless.h"
#include "win/geometry/rect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

using desktops::Helper;

constexpr std::uint32_t kDesk = 0x3A6EA5;
constexpr std::uint32_t kBand = 0x007F00;  // the parade's dark green band
constexpr std::uint32_t kDock = 0x604020;

// The program's icon: its own small window among the root's children, shown.
RECT IconRect(xtest::Client& client, const xtest::Program& program) {
  xtest::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(client.c(), xcb_query_tree(client.c(), client.Root()), nullptr));
  if (!tree) return RECT{};
  xcb_window_t* kids = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    xcb_window_t w = kids[i];
    if (client.Cardinal(w, "_NET_WM_PID") != std::uint32_t(program.Pid()) || client.Text(w, "_NET_WM_NAME") != "Fennimaw" ||
        !client.Viewable(w))
      continue;
    RECT r = desktops::OnScreen(client, w);
    if (r.right - r.left < 120) return r;
  }
  return RECT{};
}

// A dock of the test's own along the bottom of `monitor`, keeping `height` rows of it with a
// partial strut (the screen is `screenHeight` high, as struts count from its edge).
xcb_window_t MakeBottomDock(xtest::Client& client, const RECT& monitor, int height, int screenHeight) {
  xcb_window_t dock = client.MakeWindow(RECT{monitor.left, monitor.bottom - height, monitor.right, monitor.bottom}, kDock, false);
  client.SetAtoms(dock, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
  const std::uint32_t bottom = std::uint32_t(screenHeight - (monitor.bottom - height));
  client.SetCardinals(dock, "_NET_WM_STRUT_PARTIAL",
                      {0, 0, 0, bottom, 0, 0, 0, 0, 0, 0, std::uint32_t(monitor.left), std::uint32_t(monitor.right - 1)});
  client.Map(dock);
  return dock;
}

struct Monitor {
  const char* name;
  RECT area;
  int panel;  // the height of a dock along its bottom; 0: none
};

TEST(WorkArea, TheIconAndTheParadeKeepToTheWorkAreaOfTheMonitorTheyAreOn) {
  struct Case {
    const char* why;
    int width, height;
    std::vector<Monitor> monitors;  // none: the screen is one
  } cases[] = {
      {"a shorter monitor beside a taller", 2560, 1024,
       {{"left", {0, 0, 1280, 800}, 0}, {"right", {1280, 0, 2560, 1024}, 0}}},
      {"a bottom panel's strut, no window manager to publish a work area", 800, 600, {{"", {0, 0, 800, 600}, 40}}},
      {"a panel on the taller of two monitors", 1600, 700,
       {{"left", {0, 0, 800, 500}, 0}, {"right", {800, 0, 1600, 700}, 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    xtest::TempHome home;
    xtest::XServer server(c.width, c.height);
    ASSERT_TRUE(server.Running());
    xtest::Client client;
    desktops::SetRootColour(client, kDesk);
    for (const Monitor& m : c.monitors) {
      if (!*m.name) continue;
      std::string geometry = std::to_string(m.area.right - m.area.left) + "/300x" + std::to_string(m.area.bottom - m.area.top) +
                             "/200+" + std::to_string(m.area.left) + "+" + std::to_string(m.area.top);
      Helper xrandr({"xrandr", "--setmonitor", m.name, geometry, "none"});
      ASSERT_EQ(xrandr.Wait(), 0) << m.name;
    }
    for (const Monitor& m : c.monitors)
      if (m.panel) MakeBottomDock(client, m.area, m.panel, c.height);
    xtest::Program program({"3"});
    RECT icon{};
    ASSERT_TRUE(xtest::WaitFor([&] { return (icon = IconRect(client, program)).right > 0 || !program.Alive(); }))
        << program.Stderr();
    // The first monitor (none is primary: the leftmost) holds the whole icon, above its panel.
    const Monitor& first = c.monitors.front();
    RECT work = first.area;
    work.bottom -= first.panel;
    RECT inside;
    IntersectRect(&inside, &icon, &work);
    EXPECT_EQ(inside, icon) << "the icon at " << icon.left << "," << icon.top << "," << icon.right << ","
                            << icon.bottom << " lies inside the work area of the leftmost monitor";
    for (const Monitor& m : c.monitors) {
      SCOPED_TRACE(m.name);
      const int bottom = int(m.area.bottom) - m.panel;
      const int width = int(m.area.right - m.area.left);
      EXPECT_TRUE(xtest::WaitFor([&] {
        return desktops::CountColour(client.ReadScreen(RECT{m.area.left, bottom - 32, m.area.right, bottom}), kBand) > width * 8;
      })) << "the band stands on the bottom of the monitor's work area, row " << bottom;
      win::Image below = client.ReadScreen(RECT{m.area.left, bottom, m.area.right, c.height});
      EXPECT_EQ(desktops::CountColour(below, kBand), 0) << "none of it under the work area";
    }
    desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, c.width, c.height}),
                             std::string("work-area-") + std::to_string(&c - cases));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  }
}

}  // namespace
