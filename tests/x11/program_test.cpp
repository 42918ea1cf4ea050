// The real program on a real X server: its icon, one instance per display, the session's end
// by its system menu, and the start without a display (the other ways out: tests/x11/ending).
#include "support.h"

#include "resources/resources.h"
#include "win/headless/headless.h"
#include "win/drawing/objects.h"
#include "win/drawing/png.h"
#include "win/win.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kReturnKeysym = 0xFF0D;

// The icon's first slot at the bottom left, as the layer lays icons out.
constexpr RECT kIconRect{21, kHeight - 32 - 24, 21 + 32, kHeight - 24};

xcb_window_t WaitForWindow(xtest::Client& client, pid_t pid, const std::string& name) {
  xcb_window_t found = XCB_NONE;
  xtest::WaitFor([&] { return (found = client.WindowOf(pid, name)) != XCB_NONE; });
  return found;
}

void ExpectSettingsSaved(const xtest::TempHome& home, const std::string& pattern) {
  std::string ini = home.ReadIni();
  EXPECT_NE(ini.find("Pattern=" + pattern), std::string::npos) << ini;
  for (int i = 0; i < 16; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "CustomColor%02d=", i);
    EXPECT_NE(ini.find(key), std::string::npos) << key;
  }
}

TEST(X11Program, WithoutADisplayItSaysSoAndNamesTheSnapshot) {
  xtest::TempHome home;
  struct Case {
    const char* reason;
    const char* display;  // nullptr: unset
  } cases[] = {{"DISPLAY unset", nullptr}, {"a display nobody serves", ":9876"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    if (c.display) setenv("DISPLAY", c.display, 1);
    else unsetenv("DISPLAY");
    xtest::Program program({"4"});
    EXPECT_EQ(program.Wait(), 2);
    std::string err = program.Stderr();
    EXPECT_NE(err.find("--snapshot"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

// A desktop colour that is not black, so that a black box in the icon's place shows.
constexpr std::uint32_t kDesktopColour = 0x3A6EA5;

void PaintDesktop(xtest::Client& client) {
  xcb_change_window_attributes(client.c(), client.Root(), XCB_CW_BACK_PIXEL, &kDesktopColour);
  xcb_clear_area(client.c(), 0, client.Root(), 0, 0, 0, 0);
}

TEST(X11Program, ShowsItsIconAtTheFirstSlot) {
  xtest::TempHome home;
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  PaintDesktop(client);
  xtest::Program program({"0"});
  xcb_window_t icon = WaitForWindow(client, program.Pid(), "Fennimaw");
  ASSERT_NE(icon, XCB_NONE);
  client.Sync();
  // The icon's opaque pixels are those of IcoFenmaw; its transparent ones show the desktop.
  win::headless::Install();
  SetProgramResources(&ProgramResourceTable);
  HICON h = LoadIcon(GetProgramInstance(), "IcoFenmaw");
  win::IconObject* expected = win::Handles().Find<win::IconObject>(h, win::ObjectKind::Icon);
  ASSERT_NE(expected, nullptr);
  int wrong = 0, opaque = 0;
  ASSERT_TRUE(xtest::WaitFor([&] {
    win::Image shown = client.ReadScreen(kIconRect);
    wrong = opaque = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        std::uint32_t px = expected->image.At(x, y);
        std::uint32_t want = (px >> 24) ? (px | 0xFF000000u) : (0xFF000000u | kDesktopColour);
        opaque += (px >> 24) != 0;
        if (shown.At(x, y) != want) ++wrong;
      }
    return wrong == 0;
  })) << wrong << " pixels differ";
  EXPECT_GT(opaque, 100);
  EXPECT_TRUE(program.Alive());
}

// The title under the icon reads "Fennimaw", and a snapshot shows it as the X desktop does:
// the same face and rasteriser, pixel for pixel, in the title's white box.
TEST(X11Program, ASnapshotShowsTheIconsTitleAsTheXDesktopDoes) {
  xtest::TempHome home;
  const std::string png = home.Root() + "/shot.png";
  xtest::Program snapshot({"--snapshot", png, "--steps", "0", "--size", "640x480", "0"});
  ASSERT_EQ(snapshot.Wait(), 0) << snapshot.Stderr();
  EXPECT_EQ(snapshot.Stderr(), "");
  const win::Image shot = win::ReadPng(png);
  ASSERT_EQ(shot.width, kWidth);
  // The title's box: the white pixels under the icon's cell, in its slot.
  RECT box{kWidth, kHeight, 0, 0};
  for (int y = kIconRect.bottom; y < kHeight; ++y)
    for (int x = 0; x < kIconRect.right + 32; ++x)
      if (shot.At(x, y) == 0xFFFFFFFFu) {
        box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  ASSERT_GT(box.right - box.left, 30) << "no title box";
  int ink = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) ink += (shot.At(x, y) & 0xFF) < 0x80;
  EXPECT_GT(ink, 40) << "the title's letters";

  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  PaintDesktop(client);
  xtest::Program program({"0"});
  ASSERT_NE(WaitForWindow(client, program.Pid(), "Fennimaw"), XCB_NONE);
  int differ = 0;
  ASSERT_TRUE(xtest::WaitFor([&] {
    const win::Image shown = client.ReadScreen(box);
    differ = 0;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) differ += shown.At(x - box.left, y - box.top) != shot.At(x, y);
    return differ == 0;
  })) << differ << " pixels of the title differ";
}

TEST(X11Program, ASecondStartShowsTheMessageAndLeavesTheFirstRunning) {
  xtest::TempHome home;
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  xtest::Program first({"0"});
  ASSERT_NE(WaitForWindow(client, first.Pid(), "Fennimaw"), XCB_NONE);
  xtest::Program second({"0"});
  xcb_window_t box = WaitForWindow(client, second.Pid(), "Fennimaw");
  ASSERT_NE(box, XCB_NONE) << "the second start shows its message box";
  RECT r = client.Geometry(box);
  EXPECT_GT(r.right - r.left, 60);
  EXPECT_TRUE(second.Alive()) << "the box waits for its answer";
  // Answering it ends the second start, with 0.
  xcb_set_input_focus(client.c(), XCB_INPUT_FOCUS_POINTER_ROOT, box, XCB_CURRENT_TIME);
  client.Key(client.Keycode(kReturnKeysym));
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_TRUE(first.Alive());
  // The first still holds the display: a third start is refused as well.
  xtest::Program third({"0"});
  EXPECT_NE(WaitForWindow(client, third.Pid(), "Fennimaw"), XCB_NONE);
  EXPECT_TRUE(first.Alive());
}

TEST(X11Program, TheSystemMenuClosesTheProgram) {
  xtest::TempHome home;
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  xtest::Program program({"4"});
  ASSERT_NE(WaitForWindow(client, program.Pid(), "Fennimaw"), XCB_NONE);
  std::size_t before = client.Children(client.Root()).size();
  // The title under the icon takes the click.
  ASSERT_TRUE(xtest::CloseFromTheIconsMenu(client, program, POINT{kIconRect.left + 16, kIconRect.bottom + 10}))
      << before;
  EXPECT_EQ(program.Wait(), 0);
  ExpectSettingsSaved(home, "4");
}

}  // namespace
