// Not a Windows call: how the process gets its desktop. Windows has one before any program
// starts; here the entry point asks the layer for one, and the layer alone decides which
// backend that is (the real desktop, a desktop of its own in a window, or the in-memory one
// that a snapshot is taken of) and installs it.
#pragma once

#include "win/types.h"

#include <string>

namespace win {

struct DesktopOptions {
  std::string snapshot;  // a PNG file: the in-memory desktop, written after `steps` Steps
  int steps = 50;
  int width = 640;       // the in-memory desktop's size
  int height = 480;
  std::string surface;   // "root", "overlay" or empty: what the real desktop draws on
  bool window = false;   // a desktop of its own in a window of windowWidth x windowHeight
  int windowWidth = 640;
  int windowHeight = 480;
  bool hasSeed = false;  // the time of day the program seeds its generator with
  long seed = 0;
};

struct DesktopStart {
  bool started = false;
  // When not started: the one line to tell the user (without the program's name) and the
  // status to end with.
  std::string error;
  int exitCode = 0;
  // Whether another instance of the program runs on this desktop already.
  bool anotherInstance = false;
};

// Chooses the desktop and installs it, with termination signals set to end the session in
// order from here on. Under Wayland the real desktop is a window of its own, said in a line
// on standard error.
DesktopStart StartDesktop(const DesktopOptions& options);
// The program's WinMain returned `code`: the desktop is finished and the status to end with
// returned (1 when a snapshot could not be written). The real desktop ends the process here.
int EndDesktop(int code);

}  // namespace win
