// A look at the real program's dialogs: drives them on a fresh Xvfb through XTEST and writes
// each one's pixels to a PNG in the folder given, in the program's own texts and in English
// (NAME-en.png). A tool for the documentation, not a test.
// Usage: x11_dialog_shots OUTDIR
#include "drive.h"
#include "support.h"

#include "win/headless/headless.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

bool Shoot(xtest::Client& client, xcb_window_t w, const std::string& path) {
  if (w == XCB_NONE) {
    std::fprintf(stderr, "x11_dialog_shots: no window for %s\n", path.c_str());
    return false;
  }
  xtest::WaitForFocus(client, w);
  // The first paint can come late (a face loaded on first use): shoot once the picture has
  // held still for a second.
  RECT r = client.Geometry(w);
  win::Image shown = client.ReadScreen(r);
  auto still = std::chrono::steady_clock::now();
  xtest::WaitFor([&] {
    win::Image now = client.ReadScreen(r);
    if (now.pixels != shown.pixels) shown = now, still = std::chrono::steady_clock::now();
    return std::chrono::steady_clock::now() - still > std::chrono::seconds(1);
  });
  return win::headless::WritePng(shown, path);
}

// The program's own texts, and its English ones; the Block options' and the chooser's captions
// are what the dialogs are found by.
struct Language {
  const char* lang;
  const char* suffix;  // of the file names
  const char* options;
  const char* chooser;
};
const Language kLanguages[] = {
    {"LANG=C.UTF-8", "", "ブロックくずしのオプション", "色の設定"},
    {"LANG=en_US.UTF-8", "-en", "Block Breaker Options", "Color"},
};

bool ShootAll(const std::string& dir, const Language& language) {
  using namespace xtest;
  TempHome home;
  XServer server(kWidth, kHeight);
  if (!server.Running()) return false;
  Client client;
  Program program({"4"}, {language.lang});
  pid_t pid = program.Pid();
  xcb_window_t icon = XCB_NONE;
  WaitFor([&] { return (icon = client.WindowOf(pid, "Fennimaw")) != XCB_NONE; });
  // Enter on the icon opens the main dialog.
  xcb_set_input_focus(client.c(), XCB_INPUT_FOCUS_POINTER_ROOT, icon, XCB_CURRENT_TIME);
  client.Sync();
  Press(client, kKeyReturn);
  std::string suffix = std::string(language.suffix) + ".png";
  bool ok = true;
  xcb_window_t main = WaitForDialog(client, pid, "Fennimaw");
  ok &= Shoot(client, main, dir + "/dialog-main" + suffix);
  Press(client, kKeyTab);
  Press(client, kKeyTab);
  Press(client, kKeyReturn);
  ok &= Shoot(client, WaitForDialog(client, pid, "about Fennimaw"), dir + "/dialog-about" + suffix);
  Press(client, kKeyReturn);
  WaitForFocus(client, main);
  Press(client, kKeyTab, {kKeyShift});
  Press(client, kKeyReturn);
  ok &= Shoot(client, WaitForDialog(client, pid, language.options), dir + "/dialog-block-options" + suffix);
  for (int i = 0; i < 4; ++i) Press(client, kKeyTab);
  Press(client, kKeyReturn);
  ok &= Shoot(client, WaitForDialog(client, pid, language.chooser), dir + "/dialog-color" + suffix);
  program.Signal(SIGTERM);
  int code = program.Wait();
  if (code != 0) std::fprintf(stderr, "x11_dialog_shots: program exited %d\n%s", code, program.Stderr().c_str());
  return ok && code == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11_dialog_shots OUTDIR\n");
    return 2;
  }
  bool ok = true;
  for (const Language& language : kLanguages) ok &= ShootAll(argv[1], language);
  return ok ? 0 : 1;
}
