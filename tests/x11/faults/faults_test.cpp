// X faults under the real program: a thousand windows made and destroyed as fast as the
// server takes them while the Block game runs, and twenty starts at once on one display.
// What must hold: no X error ends the program, the window list it draws by stays true, and
// exactly one instance keeps the display.
#include "support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kReturnKeysym = 0xFF0D;
// The band the three rows of blocks lie in (from y = 40, 15 pixels a row), and a window
// across the whole screen under it that keeps the ball, launched at the icon, below.
constexpr RECT kBlockBand{0, 30, kWidth, 95};
constexpr RECT kShield{0, 150, kWidth, 170};
constexpr RECT kBallArea{0, kShield.bottom, kWidth, kHeight};

void WriteSettings(const xtest::TempHome& home, const std::string& text) {
  std::filesystem::create_directories(home.Root() + "/fennimaw");
  std::ofstream(home.Ini(), std::ios::binary) << text;
}

TEST(X11Faults, AThousandVanishingWindowsLeaveTheGameRunningAndItsWallsTrue) {
  xtest::TempHome home;
  WriteSettings(home, "[Block]\r\nBlockLines=3\r\n");
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  client.MakeWindow(kShield, 0x000080u);
  win::Image empty = client.ReadScreen(kBlockBand);
  xtest::Program program({"4"});
  win::Image blocks;
  ASSERT_TRUE(xtest::WaitFor([&] {
    blocks = client.ReadScreen(kBlockBand);
    return blocks.pixels != empty.pixels;
  })) << "the blocks are painted";
  // Let the painting settle, then take the band as the reference.
  ASSERT_TRUE(xtest::WaitFor([&] {
    win::Image again = client.ReadScreen(kBlockBand);
    bool same = again.pixels == blocks.pixels;
    blocks = again;
    return same;
  }));

  // Windows over the blocks, each destroyed a few creations later or at once, mapped or not,
  // with a server round trip only every hundred: many vanish between the program hearing of
  // them and asking about them, and some while a Step walks the window list.
  std::vector<xcb_window_t> live;
  for (int i = 0; i < 1000; ++i) {
    xcb_window_t w = xcb_generate_id(client.c());
    std::uint32_t values[] = {0x00FF00u, 1};
    std::int16_t x = std::int16_t((i * 37) % (kWidth - 60)), y = std::int16_t(30 + (i * 11) % 40);
    xcb_create_window(client.c(), XCB_COPY_FROM_PARENT, w, client.Root(), x, y, 60, 20, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, client.Screen()->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (i % 3 != 2) xcb_map_window(client.c(), w);
    if (i % 4 == 0) {
      xcb_destroy_window(client.c(), w);
    } else {
      live.push_back(w);
      if (live.size() > 5) {
        xcb_destroy_window(client.c(), live.front());
        live.erase(live.begin());
      }
    }
    if (i % 100 == 99) client.Sync();
    else xcb_flush(client.c());
  }
  for (xcb_window_t w : live) xcb_destroy_window(client.c(), w);
  client.Sync();

  ASSERT_TRUE(program.Alive()) << program.Stderr();
  // The churn's windows lived too briefly for the game to see most of them, so the blocks
  // they hid stay wiped. A window over the whole band, seen by the game and then gone,
  // makes it paint every block there again, which it does only where its window list says
  // no window covers the desktop: a churned window it still believed in would leave a gap.
  xcb_window_t witness = client.MakeWindow(kBlockBand, 0x00FF00u);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // two rebuilds of its walls
  client.Destroy(witness);
  win::Image shown;
  EXPECT_TRUE(xtest::WaitFor([&] {
    shown = client.ReadScreen(kBlockBand);
    return shown.pixels == blocks.pixels;
  }, std::chrono::seconds(5))) << "blocks missing where a window was";
  // And the ball still moves.
  win::Image ball = client.ReadScreen(kBallArea);
  EXPECT_TRUE(xtest::WaitFor([&] { return client.ReadScreen(kBallArea).pixels != ball.pixels; },
                             std::chrono::seconds(5)));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
}

TEST(X11Faults, TwentyStartsAtOnceLeaveExactlyOneRunning) {
  xtest::TempHome home;
  xtest::XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  xtest::Client client;
  std::vector<std::unique_ptr<xtest::Program>> starts;
  for (int i = 0; i < 20; ++i)
    starts.push_back(std::make_unique<xtest::Program>(std::vector<std::string>{"0"}));

  // Each start shows one window named Fennimaw: the winner its icon, every other one the
  // box saying it already runs. A box waits for its answer; Enter on it ends its start.
  std::vector<bool> answered(starts.size(), false);
  int exitedWithZero = 0;
  ASSERT_TRUE(xtest::WaitFor([&] {
    for (std::size_t i = 0; i < starts.size(); ++i) {
      if (answered[i]) continue;
      if (!starts[i]->Alive()) {  // ended since the last look, its box answered or not
        answered[i] = true;
        int code = starts[i]->Wait(std::chrono::milliseconds(0));
        EXPECT_EQ(code, 0) << starts[i]->Stderr();
        exitedWithZero += code == 0;
        continue;
      }
      xcb_window_t w = client.WindowOf(starts[i]->Pid(), "Fennimaw");
      if (w == XCB_NONE) continue;
      RECT r = client.Geometry(w);
      // The icon is a narrow window in the first icon slot at the bottom left.
      bool icon = r.right - r.left <= 80 && r.top > kHeight - 100;
      if (icon) continue;
      xcb_set_input_focus(client.c(), XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
      client.Key(client.Keycode(kReturnKeysym));
      starts[i]->Wait(std::chrono::seconds(5));  // looked at again in the next round
    }
    return exitedWithZero == 19;
  }, std::chrono::seconds(60))) << exitedWithZero << " of 19 second starts ended with 0";

  int running = 0;
  for (std::size_t i = 0; i < starts.size(); ++i)
    if (!answered[i]) {
      EXPECT_TRUE(starts[i]->Alive());
      running += starts[i]->Alive();
      EXPECT_NE(client.WindowOf(starts[i]->Pid(), "Fennimaw"), XCB_NONE) << "its icon";
      starts[i]->Signal(SIGTERM);
      EXPECT_EQ(starts[i]->Wait(), 0);
    }
  EXPECT_EQ(running, 1);
}

}  // namespace
