// The look and the language of the real program's windows: the dialogs, the list's pattern
// names, the colour chooser and the message boxes in English where the locale asks for
// English, and in the program's own Japanese (with Qt's own Japanese in the chooser) in a
// Japanese, C or POSIX locale; all in the proportional Japanese face; a caption on a box where
// no window manager draws one; the pattern list without a scroll bar. The texts and faces are
// what the widgets show, reported by the program as each window comes up (FENNIMAW_X11_TEXTS);
// titles come from the server, pixels from its framebuffer.
#include "drive.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>

namespace {

using namespace xtest;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A window of the program as it reported itself when shown: its title and texts, and the
// family of its face (the line after).
struct Shown {
  std::vector<std::string> texts;  // the title first
  std::string face;
};

std::vector<Shown> Reports(const Program& program, const std::string& title) {
  std::vector<Shown> found;
  std::istringstream lines(program.Stderr());
  const std::string textsPrefix = "fennimaw-texts: ", facePrefix = "fennimaw-face: ";
  bool last = false;  // the last texts line was of `title`
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, textsPrefix.size(), textsPrefix) == 0) {
      Shown w;
      std::istringstream parts(line.substr(textsPrefix.size()));
      for (std::string f; std::getline(parts, f, '\t');) w.texts.push_back(f);
      last = !w.texts.empty() && w.texts[0] == title;
      if (last) found.push_back(w);
    } else if (last && line.compare(0, facePrefix.size(), facePrefix) == 0) {
      found.back().face = line.substr(line.rfind('\t') + 1);
      last = false;
    }
  }
  return found;
}

// The window titled `title` that showed every text of `want`, if one did.
std::optional<Shown> Showing(const Program& program, const std::string& title, const std::vector<std::string>& want) {
  for (const Shown& w : Reports(program, title)) {
    bool all = true;
    for (const std::string& t : want) all = all && std::find(w.texts.begin(), w.texts.end(), t) != w.texts.end();
    if (all) return w;
  }
  return std::nullopt;
}

// One window titled `title` showed every text of `want`, in the proportional Japanese face.
void ExpectTexts(const Program& program, const std::string& title, const std::vector<std::string>& want) {
  std::string wanted;
  for (const std::string& w : want) wanted += " \"" + w + "\"";
  std::optional<Shown> w = Showing(program, title, want);
  ASSERT_TRUE(w) << "no window titled " << title << " showed" << wanted << "; the program reported:\n"
                 << program.Stderr();
  // The face's name as fontconfig gives it, in a Japanese locale in Japanese.
  EXPECT_TRUE(w->face == "IPAPGothic" || w->face == "IPA Pゴシック") << title << ": " << w->face;
}

struct Language {
  const char* why;
  std::vector<std::string> env;
  const char* options;  // the Block options' caption
  const char* chooser;  // the colour chooser's caption
  std::vector<std::string> mainTexts, optionTexts, chooserTexts;
};

const std::vector<std::string> kJapaneseMain = {"（なし）", "中央に吸い込まれる", "Quixの真似", "にょろにょろ",
                                                 "ブロックくずし", "&Option..", "&About..", "E&xit", "OK"};
const std::vector<std::string> kJapaneseOptions = {"ボール", "ブロックに当った時の音", "発射位置", "アイコンから",
                                                    "床から", "天井から", "色変更..", "天井部を空けておく",
                                                    "ブロック復活", "復活", "OK", "Cancel"};
const std::vector<std::string> kJapaneseChooser = {"赤(&R):", "緑(&G):", "青(&U):", "カスタムカラーに追加(&A)"};

TEST(X11Language, TheDialogsSpeakTheLanguageTheLocaleAsksFor) {
  const Language cases[] = {
      {"LANG English", {"LANG=en_US.UTF-8"}, "Block Breaker Options", "Color",
       {"(None)", "Drawn to the Center", "Quix Imitation", "Wriggle Parade", "Block Breaker", "&Option..",
        "&About..", "E&xit", "OK"},
       {"Ball", "Beep on a block", "Launch from", "The icon", "The floor", "The ceiling", "Color..",
        "Space at the top", "Restore blocks", "Restore", "OK", "Cancel"},
       {"&Red:", "&Green:", "Bl&ue:", "&Add to Custom Colors"}},
      {"LANG Japanese", {"LANG=ja_JP.UTF-8"}, "ブロックくずしのオプション", "色の設定", kJapaneseMain,
       kJapaneseOptions, kJapaneseChooser},
      {"LANG C", {"LANG=C"}, "ブロックくずしのオプション", "色の設定", kJapaneseMain, kJapaneseOptions,
       kJapaneseChooser},
      {"LC_MESSAGES Japanese over an English LANG", {"LANG=en_US.UTF-8", "LC_MESSAGES=ja_JP.UTF-8"},
       "ブロックくずしのオプション", "色の設定", kJapaneseMain, kJapaneseOptions, kJapaneseChooser},
  };
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  for (const Language& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> env = c.env;
    env.push_back("FENNIMAW_X11_TEXTS=1");
    Program program({"4"}, env);
    // Enter on the icon opens the main dialog.
    xcb_window_t icon = XCB_NONE;
    ASSERT_TRUE(WaitFor([&] { return (icon = client.WindowOf(program.Pid(), "Fennimaw")) != XCB_NONE; }));
    xcb_set_input_focus(client.c(), XCB_INPUT_FOCUS_POINTER_ROOT, icon, XCB_CURRENT_TIME);
    client.Sync();
    Press(client, kKeyReturn);
    xcb_window_t main = WaitForDialog(client, program.Pid(), "Fennimaw");
    ASSERT_NE(main, XCB_NONE);
    ASSERT_TRUE(WaitForFocus(client, main));
    // Option (enabled for the running game), then the ball's colour.
    Press(client, kKeyTab);
    Press(client, kKeyReturn);
    xcb_window_t options = WaitForDialog(client, program.Pid(), c.options);
    ASSERT_NE(options, XCB_NONE) << "no window titled " << c.options;
    ASSERT_TRUE(WaitForFocus(client, options));
    for (int i = 0; i < 4; ++i) Press(client, kKeyTab);
    Press(client, kKeyReturn);
    xcb_window_t chooser = WaitForDialog(client, program.Pid(), c.chooser);
    ASSERT_NE(chooser, XCB_NONE) << "no window titled " << c.chooser;
    ASSERT_TRUE(WaitForFocus(client, chooser));
    ExpectTexts(program, "Fennimaw", c.mainTexts);
    ExpectTexts(program, c.options, c.optionTexts);
    ExpectTexts(program, c.chooser, c.chooserTexts);
    Press(client, kKeyEscape);
    EXPECT_TRUE(WaitFor([&] { return !client.Viewable(chooser); }));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
    EXPECT_EQ(home.ReadIni().find("Block]"), std::string::npos) << "nothing of the options was written";
  }
}

// The active caption's blue with the title's white in it: a caption bar, as a window manager
// would have drawn one.
bool ShowsACaptionBar(Client& client) {
  win::Image s = client.ReadScreen(RECT{0, 0, kWidth, kHeight});
  for (int y = 0; y < kHeight; ++y) {
    int blue = 0, white = 0;
    for (int x = 0; x < kWidth; ++x) {
      std::uint32_t px = s.At(x, y) & 0xFFFFFF;
      blue += px == 0x000080;
      white += px == 0xFFFFFF;
    }
    if (blue >= 100 && white > 0) return true;
  }
  return false;
}

// A second start on the same display says so in a box; in the English locale in English. On
// a desktop of its own (--window), where no window manager frames the box, it draws its caption.
TEST(X11Language, TheMessageBoxInTheLocalesLanguageWithItsCaption) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    const char* lang;
    const char* text;
  } cases[] = {
      {"English", {"0"}, "LANG=en_US.UTF-8", "Fennimaw is already running."},
      {"Japanese", {"0"}, "LANG=ja_JP.UTF-8", "既に動いてます。"},
      {"English in a window", {"--window", "0"}, "LANG=en_US.UTF-8", "Fennimaw is already running."},
      {"C in a window", {"--window", "0"}, "LANG=C", "既に動いてます。"},
  };
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Program first({"0"});
    ASSERT_TRUE(WaitFor([&] { return client.WindowOf(first.Pid(), "Fennimaw") != XCB_NONE; }));
    bool inWindow = c.args.front() == "--window";
    EXPECT_FALSE(ShowsACaptionBar(client));
    Program second(c.args, {c.lang, "FENNIMAW_X11_TEXTS=1"});
    EXPECT_TRUE(WaitFor([&] { return Showing(second, "Fennimaw", {c.text, "OK"}).has_value(); }))
        << second.Stderr();
    ExpectTexts(second, "Fennimaw", {c.text, "OK"});
    if (inWindow) {
      EXPECT_TRUE(WaitFor([&] { return ShowsACaptionBar(client); })) << "the box has its caption";
    }
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(), 0) << second.Stderr();
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << first.Stderr();
  }
}

// The main dialog's list, from its template: 100 x 100 dialog units at (5, 5) in a dialog of
// 155 x 105, with a border and no scroll bar. Below its five lines the list shows nothing but
// its own ground, to its right edge.
TEST(X11Look, ThePatternListHasNoScrollBarItsTemplateDoesNotAskFor) {
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  Program program({"9"});  // no such pattern: the main dialog opens by itself
  xcb_window_t main = WaitForDialog(client, program.Pid(), "Fennimaw");
  ASSERT_NE(main, XCB_NONE);
  ASSERT_TRUE(WaitForFocus(client, main));
  RECT g = client.Geometry(main);
  int w = g.right - g.left, h = g.bottom - g.top;
  auto x = [&](int units) { return g.left + units * w / 155; };
  auto y = [&](int units) { return g.top + units * h / 105; };
  // From the middle of the list to just inside its border, in the lower rows: where a scroll
  // bar would stand.
  RECT band{x(55), y(60), x(105) - 3, y(100)};
  // The framebuffer holds the pointer's sprite too: out of the band with it.
  xcb_warp_pointer(client.c(), XCB_NONE, client.Root(), 0, 0, 0, 0, kWidth - 1, kHeight - 1);
  std::string why;
  EXPECT_TRUE(WaitFor([&] {
    win::Image shown = client.ReadScreen(band);
    std::uint32_t ground = shown.At(0, 0);
    for (int py = 0; py < shown.height; ++py)
      for (int px = 0; px < shown.width; ++px)
        if (shown.At(px, py) != ground) {
          why = "at " + std::to_string(band.left + px) + ", " + std::to_string(band.top + py);
          return false;
        }
    return (ground & 0xFFFFFF) == 0xBFBFBF;
  })) << "something besides the list's ground " << why;
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
}

// The About box's credit, field 104 of its template: (50, 50), 80 x 10 dialog units in a box
// of 142 x 90. Its line is read in dark ink at the dialog's size: at least 12 rows of the
// screen hold ink darker than 0x60 in every channel (a 16-pixel face inks 14; greyed text
// or a face shrunk to 10 pixels, none or 8), and whole: no ink at the field's ends, where a
// line too long for it is cut.
TEST(X11Look, TheAboutCreditIsReadable) {
  TempHome home;
  XServer server(kWidth, kHeight);
  ASSERT_TRUE(server.Running());
  Client client;
  Program program({"4"});
  xcb_window_t icon = XCB_NONE;
  ASSERT_TRUE(WaitFor([&] { return (icon = client.WindowOf(program.Pid(), "Fennimaw")) != XCB_NONE; }));
  xcb_set_input_focus(client.c(), XCB_INPUT_FOCUS_POINTER_ROOT, icon, XCB_CURRENT_TIME);
  client.Sync();
  Press(client, kKeyReturn);
  xcb_window_t main = WaitForDialog(client, program.Pid(), "Fennimaw");
  ASSERT_NE(main, XCB_NONE);
  ASSERT_TRUE(WaitForFocus(client, main));
  // From the list past Option to About.
  Press(client, kKeyTab);
  Press(client, kKeyTab);
  Press(client, kKeyReturn);
  xcb_window_t about = WaitForDialog(client, program.Pid(), "about Fennimaw");
  ASSERT_NE(about, XCB_NONE);
  ASSERT_TRUE(WaitForFocus(client, about));
  RECT g = client.Geometry(about);
  int w = g.right - g.left, h = g.bottom - g.top;
  RECT field{g.left + 50 * w / 142, g.top + 48 * h / 90, g.left + 130 * w / 142, g.top + 62 * h / 90};
  int inkedRows = 0, inkedEnds = 0;
  EXPECT_TRUE(WaitFor([&] {
    win::Image shown = client.ReadScreen(field);
    inkedRows = inkedEnds = 0;
    for (int y = 0; y < shown.height; ++y) {
      bool ink = false;
      for (int x = 0; x < shown.width; ++x) {
        std::uint32_t px = shown.At(x, y);
        bool dark = ((px >> 16) & 0xFF) < 0x60 && ((px >> 8) & 0xFF) < 0x60 && (px & 0xFF) < 0x60;
        ink = ink || dark;
        inkedEnds += dark && (x < 4 || x >= shown.width - 4);
      }
      inkedRows += ink;
    }
    return inkedRows >= 12 && inkedEnds == 0;
  })) << inkedRows << " rows of dark ink, " << inkedEnds << " pixels of it at the field's ends";
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), 0) << program.Stderr();
}

// Installed with `cmake --install`, the program finds its translation beside it, away from
// the build tree.
TEST(X11Language, TheInstalledProgramFindsItsEnglishTexts) {
  char prefix[] = "/tmp/fennimaw-install-XXXXXX";
  ASSERT_NE(mkdtemp(prefix), nullptr);
  std::string install = std::string("'") + FENNIMAW_CMAKE + "' --install '" + FENNIMAW_BUILD_DIR +
                        "' --prefix " + prefix + " >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << install;
  const std::string built = Binary();
  setenv("FENNIMAW_BINARY", (std::string(prefix) + "/bin/fennimaw").c_str(), 1);
  {
    TempHome home;
    XServer server(kWidth, kHeight);
    ASSERT_TRUE(server.Running());
    Program program({"9"}, {"LANG=en_US.UTF-8", "FENNIMAW_X11_TEXTS=1"});
    EXPECT_TRUE(WaitFor([&] { return Showing(program, "Fennimaw", {"(None)", "Block Breaker"}).has_value(); }))
        << program.Stderr();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.Stderr();
  }
  setenv("FENNIMAW_BINARY", built.c_str(), 1);
  std::filesystem::remove_all(prefix);
}

}  // namespace
