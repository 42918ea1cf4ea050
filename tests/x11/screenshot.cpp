// A look at the real program: runs it on a fresh Xvfb with the arguments given and, once the
// given number of seconds has passed, writes the screen to a PNG. A tool, not a test.
// Usage: x11_screenshot OUT.png SECONDS WxH [program arguments...]
#include "support.h"

#include "win/headless/headless.h"

#include <csignal>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: x11_screenshot OUT.png SECONDS WxH [ARGS...]\n");
    return 2;
  }
  int width = 0, height = 0;
  if (std::sscanf(argv[3], "%dx%d", &width, &height) != 2) return 2;
  xtest::TempHome home;
  xtest::XServer server(width, height);
  if (!server.Running()) return 1;
  std::vector<std::string> args(argv + 4, argv + argc);
  xtest::Client client;
  // Some windows of other programs, for the patterns to meet.
  client.MakeWindow(RECT{width / 8, height / 6, width / 8 + width / 4, height / 6 + height / 4}, 0xC0C0C0);
  client.MakeWindow(RECT{width / 2, height / 3, width / 2 + width / 5, height / 3 + height / 3}, 0x8080A0);
  xtest::Program program(args);
  std::this_thread::sleep_for(std::chrono::milliseconds(int(std::atof(argv[2]) * 1000)));
  bool ok = win::headless::WritePng(client.ReadScreen(RECT{0, 0, width, height}), argv[1]);
  program.Signal(SIGTERM);
  int code = program.Wait();
  std::fprintf(stderr, "x11_screenshot: program exited %d\n%s", code, program.Stderr().c_str());
  return ok ? 0 : 1;
}
