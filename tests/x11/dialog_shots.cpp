// A look at the real program's dialogs: drives them on a fresh Xvfb through XTEST and writes
// each one's pixels to a PNG in the folder given. A tool for the documentation, not a test.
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

}  // namespace

int main(int argc, char** argv) {
  using namespace xtest;
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11_dialog_shots OUTDIR\n");
    return 2;
  }
  std::string dir = argv[1];
  TempHome home;
  XServer server(kWidth, kHeight);
  if (!server.Running()) return 1;
  Client client;
  Program program({"4"});
  pid_t pid = program.Pid();
  WaitFor([&] { return client.WindowOf(pid, "Fennimaw") != XCB_NONE; });
  // A double click on the icon's title at the first slot.
  client.Click(21 + 16, kHeight - 24 + 10, 2);
  bool ok = true;
  xcb_window_t main = WaitForDialog(client, pid, "Fennimaw");
  ok &= Shoot(client, main, dir + "/dialog-main.png");
  Press(client, kKeyTab);
  Press(client, kKeyTab);
  Press(client, kKeyReturn);
  ok &= Shoot(client, WaitForDialog(client, pid, "about Fennimaw"), dir + "/dialog-about.png");
  Press(client, kKeyReturn);
  WaitForFocus(client, main);
  Press(client, kKeyTab, {kKeyShift});
  Press(client, kKeyReturn);
  ok &= Shoot(client, WaitForDialog(client, pid, "ブロックくずしのオプション"), dir + "/dialog-block-options.png");
  for (int i = 0; i < 4; ++i) Press(client, kKeyTab);
  Press(client, kKeyReturn);
  ok &= Shoot(client, WaitForDialog(client, pid, "色の設定"), dir + "/dialog-color.png");
  program.Signal(SIGTERM);
  int code = program.Wait();
  if (code != 0) std::fprintf(stderr, "x11_dialog_shots: program exited %d\n%s", code, program.Stderr().c_str());
  return ok && code == 0 ? 0 : 1;
}
