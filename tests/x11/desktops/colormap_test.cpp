// An 8-bit screen (PseudoColor, as a VNC server started with -depth 8 gives): the real
// program's colours are allocated in the screen's colormap, or the nearest cells stand in
// where it is full, the icon shows its picture and title, and the toolkit says nothing.
// Read from the framebuffer through the colormap the server keeps beside it.
#include "desktop.h"
#include "drive.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace xtest;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kPlain = 0x2E5A3C;
constexpr std::uint32_t kFace = 0xC0C0C0;  // the blocks' face by default
// The icon's first slot at the bottom left and its title box under it, as the layer lays
// icons out.
constexpr RECT kIconRect{21, kHeight - 32 - 24, 21 + 32, kHeight - 24};
constexpr RECT kTitleRect{0, kHeight - 24, 75, kHeight};

// Takes every cell left in the default colormap for this client and fills them with a cube
// of six levels a channel (0, 51, ... 255), as a browser's palette does: nothing is left to
// allocate, and no cell holds the blocks' face.
void FillColormap(Client& client) {
  xcb_connection_t* c = client.c();
  const xcb_colormap_t map = client.Screen()->default_colormap;
  std::vector<std::uint32_t> taken;
  for (int want = 256; want > 0; want /= 2)
    for (;;) {
      Reply<xcb_alloc_color_cells_reply_t> r(
          xcb_alloc_color_cells_reply(c, xcb_alloc_color_cells(c, 0, map, want, 0), nullptr));
      if (!r) break;
      const std::uint32_t* p = xcb_alloc_color_cells_pixels(r.get());
      taken.insert(taken.end(), p, p + xcb_alloc_color_cells_pixels_length(r.get()));
    }
  std::vector<xcb_coloritem_t> items;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    std::uint32_t n = std::uint32_t(i % 216);
    std::uint16_t r = std::uint16_t(n / 36 * 51 * 257), g = std::uint16_t(n / 6 % 6 * 51 * 257),
                  b = std::uint16_t(n % 6 * 51 * 257);
    items.push_back(xcb_coloritem_t{
        taken[i], r, g, b, XCB_COLOR_FLAG_RED | XCB_COLOR_FLAG_GREEN | XCB_COLOR_FLAG_BLUE, 0});
  }
  xcb_store_colors(c, map, items.size(), items.data());
  client.Sync();
  Reply<xcb_alloc_color_cells_reply_t> more(
      xcb_alloc_color_cells_reply(c, xcb_alloc_color_cells(c, 0, map, 1, 0), nullptr));
  ASSERT_EQ(more, nullptr) << "the colormap has a cell left";
}

// The colour of the default colormap's cell nearest `rgb`.
std::uint32_t Nearest(Client& client, std::uint32_t rgb) {
  std::vector<std::uint32_t> pixels(256);
  for (std::uint32_t i = 0; i < 256; ++i) pixels[i] = i;
  Reply<xcb_query_colors_reply_t> r(xcb_query_colors_reply(
      client.c(),
      xcb_query_colors(client.c(), client.Screen()->default_colormap, 256, pixels.data()),
      nullptr));
  std::uint32_t best = 0;
  int bestDistance = 1 << 30;
  const xcb_rgb_t* cells = xcb_query_colors_colors(r.get());
  for (int i = 0; i < xcb_query_colors_colors_length(r.get()); ++i) {
    int dr = (cells[i].red >> 8) - int(rgb >> 16),
        dg = (cells[i].green >> 8) - int((rgb >> 8) & 0xFF),
        db = (cells[i].blue >> 8) - int(rgb & 0xFF);
    if (int d = dr * dr + dg * dg + db * db; d < bestDistance)
      bestDistance = d, best = std::uint32_t(cells[i].red >> 8) << 16 | (cells[i].green >> 8) << 8 |
                               cells[i].blue >> 8;
  }
  return best;
}

int Count(const win::Image& image, const std::function<bool(std::uint32_t)>& which) {
  int n = 0;
  for (std::uint32_t px : image.pixels) n += which(px & 0xFFFFFF);
  return n;
}

struct Case {
  const char* name;
  bool full;  // the colormap has no cell left when the program starts: the nearest cells show
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// An 8-bit Xvfb of the test's own (PseudoColor), its desktop a plain colour and its cursor hidden.
struct EightBitDesktop {
  EightBitDesktop() {
    if (!server.Running()) return;
    client.HideCursor();
    desktops::SetRootColour(client, desktops::AllocatedPixel(client, kPlain));
  }
  XServer server{kWidth, kHeight, 8};
  Client client;
};

class EightBitScreen : public ::testing::TestWithParam<Case> {};

TEST_P(EightBitScreen, TheGameAndTheIconShowInTheirColoursWithoutWarnings) {
  EightBitDesktop desktop;
  ASSERT_TRUE(desktop.server.Running());
  Client& client = desktop.client;
  if (GetParam().full) FillColormap(client);
  const std::uint32_t faceShown = GetParam().full ? Nearest(client, kFace) : kFace;
  ASSERT_NE(faceShown, 0u);
  const std::uint32_t plain = client.ReadScreen(RECT{0, 0, 1, 1}).At(0, 0) & 0xFFFFFF;
  TempHome home;
  Program program({"4"});
  ASSERT_TRUE(WaitFor([&] { return client.WindowOf(program.Pid(), "Fennimaw") != XCB_NONE; }))
      << program.Stderr();
  const RECT board{0, 0, kWidth, kHeight / 2};
  int face = 0;
  EXPECT_TRUE(WaitFor([&] {
    return (face = Count(client.ReadScreen(board),
                         [&](std::uint32_t px) { return px == faceShown; })) > 50000;
  })) << face
      << " pixels of the blocks' face";
  // The icon's picture is neither the desktop nor black, and its title box is white with
  // the title in dark ink.
  int picture = 0, white = 0, ink = 0;
  EXPECT_TRUE(WaitFor([&] {
    picture = Count(client.ReadScreen(kIconRect),
                    [&](std::uint32_t px) { return px != plain && px != 0; });
    win::Image title = client.ReadScreen(kTitleRect);
    white = Count(title, [](std::uint32_t px) { return px == 0xFFFFFF; });
    ink = Count(title, [](std::uint32_t px) {
      return (px >> 16) + ((px >> 8) & 0xFF) + (px & 0xFF) < 3 * 96;
    });
    return picture > 200 && white > 400 && ink > 30;
  })) << picture
      << " pixels of the icon's picture, " << white << " white and " << ink << " dark in its title";
  desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}),
                           std::string("eight-bit-") + GetParam().name);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_EQ(program.Stderr(), "") << "the toolkit said nothing";
}

// Qt cannot paint its widgets on this visual itself: the main dialog, the Block game's options
// and the colour chooser over them still show their faces and their texts (a dialog nothing
// paints stays black), and the toolkit says nothing.
TEST(EightBitScreenDialogs, TheDialogsShowTheirFacesAndTexts) {
  EightBitDesktop desktop;
  ASSERT_TRUE(desktop.server.Running());
  Client& client = desktop.client;
  TempHome home;
  Program program({"4"});
  ASSERT_TRUE(WaitFor([&] { return client.WindowOf(program.Pid(), "Fennimaw") != XCB_NONE; }))
      << program.Stderr();
  const POINT title{kIconRect.left + 16, kIconRect.bottom + 10};
  std::vector<xcb_window_t> dialogs = desktops::OpenDialogs(client, program, 3, title);
  ASSERT_EQ(dialogs.size(), 3u) << "the dialogs opened and took the keyboard";
  auto painted = [&](xcb_window_t dialog) {
    win::Image shown = client.ReadScreen(desktops::OnScreen(client, dialog));
    int black = Count(shown, [](std::uint32_t px) { return px == 0; });
    int light = Count(shown, [](std::uint32_t px) {
      return (px >> 16) + ((px >> 8) & 0xFF) + (px & 0xFF) > 3 * 160;
    });
    return black > 100 && black * 10 < int(shown.pixels.size()) &&
           light * 2 > int(shown.pixels.size());
  };
  EXPECT_TRUE(WaitFor([&] { return painted(dialogs[2]); })) << "the colour chooser shows";
  desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}), "eight-bit-chooser");
  // Escape takes the chooser and the options down; the main dialog shows again whole.
  Press(client, kKeyEscape);
  ASSERT_TRUE(WaitFor([&] { return !client.Viewable(dialogs[2]); }));
  ASSERT_TRUE(WaitForFocus(client, dialogs[1]));
  Press(client, kKeyEscape);
  ASSERT_TRUE(WaitFor([&] { return !client.Viewable(dialogs[1]); }));
  EXPECT_TRUE(WaitFor([&] { return painted(dialogs[0]); })) << "the main dialog shows";
  desktops::KeepScreenshot(client.ReadScreen(RECT{0, 0, kWidth, kHeight}), "eight-bit-main-dialog");
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0);
  EXPECT_EQ(program.Stderr(), "") << "the toolkit said nothing";
}

INSTANTIATE_TEST_SUITE_P(Colormap, EightBitScreen,
                         ::testing::Values(Case{"free", false}, Case{"full", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
