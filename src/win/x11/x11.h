// The real desktop as the layer's backend: X for the pixels and the window list, Qt for the
// event loop, the program's icon, its dialogs, message boxes and colour chooser, and the
// desktop of its own in a window.
#pragma once

#include <string>

namespace win::x11 {

// Installs the x11 backend (a fresh layer on the display in $DISPLAY). `surface` is "root",
// "overlay" or empty for the automatic choice. False, with a one-line reason in `why`, when
// no X display can be reached.
bool Install(const std::string& surface, std::string& why);
// Installs it on a desktop of its own: a new top-level window of width x height.
bool InstallInWindow(int width, int height, std::string& why);

// The in-memory desktop (--snapshot) draws its icon titles as this desktop does: the same face
// and Qt's rasteriser, without a display.
void LendIconTitles();

// For tests: whether the program draws on an overlay of its own rather than on the root.
bool UsesOverlay();
// For tests: whether the desktop is a window of our own (--window).
bool UsesWindow();
// For tests: whether images go to the server through shared memory (MIT-SHM) rather than the
// socket; known once an image was put.
bool PutsShared();
// For tests: the X window every pattern draws on.
unsigned SurfaceWindow();
// For tests: one round trip on the layer's own connection, so that the server has carried
// out everything the layer sent before. (Reading the cursor is not one: its place is kept.)
void RoundTrip();
// For tests: the replies the layer's connection has waited for so far, each a sleep of its own.
unsigned long long BlockingWaits();
// The replies the layer has read from the server (the cursor's places among them).
unsigned long long Replies();
// For tests: the times the backend's wait has gone to sleep so far (a wake-up each).
unsigned long long Sleeps();

}  // namespace win::x11
