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
#include <string>
#include <vector>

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

// The struts are read again only when the window list changed: a dock that comes, goes and
// comes back while the parade runs, among other windows made, moved, raised and destroyed
// between the changes, moves the band each time, and windows that come and go without a
// strut leave it where it is.
TEST(WorkArea, TheParadeFollowsADockThatComesAndGoesAmongOtherWindows) {
  constexpr int kWidth = 800, kHeight = 600;
  xtest::TempHome home;
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  desktops::SetRootColour(client, kDesk);
  std::vector<xcb_window_t> others;
  for (int i = 0; i < 30; ++i)
    others.push_back(client.MakeWindow(RECT{i * 25, 40 + i * 5, i * 25 + 60, 100 + i * 5}, 0x808080));
  xtest::Program program({"3"});
  const RECT screen{0, 0, kWidth, kHeight};
  auto bandOn = [&](int bottom) {
    return xtest::WaitFor([&] {
      return desktops::CountColour(client.ReadScreen(RECT{0, bottom - 32, kWidth, bottom}), kBand) > kWidth * 8 &&
             desktops::CountColour(client.ReadScreen(RECT{0, bottom, kWidth, kHeight}), kBand) == 0;
    });
  };
  ASSERT_TRUE(bandOn(kHeight)) << "on the screen's bottom at first\n" << program.Stderr();
  struct Step {
    const char* why;
    int panel;      // the dock's height after the step; 0: none
    bool churn;     // other windows made, moved, raised and destroyed first
  } steps[] = {
      {"a dock mapped", 40, false},
      {"windows come and go, the dock stays", 40, true},
      {"the dock unmapped", 0, false},
      {"windows come and go, no dock", 0, true},
      {"a taller dock mapped", 70, true},
      {"the taller dock destroyed", 0, true},
  };
  xcb_window_t dock = XCB_NONE;
  int shown = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    if (step.churn) {
      for (int i = 0; i < 10; ++i) {
        client.Destroy(others[std::size_t(i)]);
        others[std::size_t(i)] = client.MakeWindow(RECT{i * 30, 200, i * 30 + 40, 260}, 0x909090);
        client.Move(others[std::size_t(i) + 10], i * 20, 300);
        client.Raise(others[std::size_t(i) + 20]);
      }
    }
    if (step.panel != shown) {
      if (dock != XCB_NONE) {
        if (step.panel == 0 && std::string(step.why).find("destroyed") != std::string::npos)
          client.Destroy(dock);
        else
          client.Unmap(dock);
        dock = XCB_NONE;
      }
      if (step.panel) dock = MakeBottomDock(client, screen, step.panel, kHeight);
      shown = step.panel;
    }
    client.Sync();
    EXPECT_TRUE(bandOn(kHeight - step.panel)) << "the band stands on row " << kHeight - step.panel;
  }
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
}

}  // namespace
