// A look at the real program on one of the test desktops: starts the desktop on a fresh Xvfb
// with the tests' wallpaper and terminal, runs `fennimaw 4`, and after the given seconds writes
// the screen to a PNG and prints how many pixels the game changed outside the terminal and the
// icon, and how many of them are the white of the blocks' top rows. A tool, not a test.
// Usage: x11_desktop_shot STACK OUT.png SECONDS
#include "stack.h"

#include "win/headless/headless.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: x11_desktop_shot STACK OUT.png SECONDS\nstacks:");
    for (const desktops::StackRecipe& s : desktops::Stacks()) std::fprintf(stderr, " %s", s.name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  const desktops::StackRecipe* recipe = desktops::FindStack(argv[1]);
  if (!recipe) {
    std::fprintf(stderr, "x11_desktop_shot: no desktop named %s\n", argv[1]);
    return 2;
  }
  constexpr int kWidth = 800, kHeight = 600;
  xtest::TempHome home;
  xtest::XServer server(kWidth, kHeight);
  if (!server.Running()) return 1;
  xtest::Client client;
  win::headless::Install(win::headless::Options{kWidth, kHeight});
  desktops::Stack stack(*recipe, client, home.Root(), win::headless::DesktopImage());
  if (!stack.Failure().empty()) {
    std::fprintf(stderr, "x11_desktop_shot: %s\n", stack.Failure().c_str());
    return 1;
  }
  desktops::MovePointer(client, kWidth - 8, 8);
  const RECT all{0, 0, kWidth, kHeight};
  const RECT frame = stack.TerminalFrame();
  const win::Image before = client.ReadScreen(all);
  xtest::Program program({"4"});
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(std::atof(argv[3]) * 1000));
  while (std::chrono::steady_clock::now() < until) {
    client.Sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const win::Image screen = client.ReadScreen(all);
  // The icon's cell at the bottom left, as the layer lays it out.
  const RECT icon{0, kHeight - 80, 100, kHeight};
  // Changed pixels, and the white of the blocks' raised top rows among them.
  int changed = 0, white = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      bool skip = (x >= frame.left && x < frame.right && y >= frame.top && y < frame.bottom) ||
                  (x >= icon.left && x < icon.right && y >= icon.top && y < icon.bottom);
      bool differs = !skip && (before.At(x, y) | 0xFF000000u) != (screen.At(x, y) | 0xFF000000u);
      changed += differs;
      white += differs && (screen.At(x, y) & 0xFFFFFF) == 0xFFFFFF;
    }
  bool ok = win::headless::WritePng(screen, argv[2]);
  program.Signal(SIGTERM);
  int code = program.Wait();
  std::printf("%s %d %d\n", recipe->name.c_str(), changed, white);
  std::fprintf(stderr, "x11_desktop_shot: program exited %d\n%s", code, program.Stderr().c_str());
  return ok ? 0 : 1;
}
