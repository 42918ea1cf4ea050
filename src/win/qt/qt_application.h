// The one QApplication of the process.
#pragma once

#include <QApplication>

namespace win::qt {

// Made on first use, on the Qt platform `platform` ("xcb", "wayland") unless QT_QPA_PLATFORM
// names another, with `exitGuard` to run at exit (Qt ends the process with exit(1) when its
// connection breaks; on Wayland it ends it with _exit, and the guard runs just before, on
// the program's thread); never destroyed.
QApplication& Application(const char* platform, void (*exitGuard)());

// Whether Qt has said that its connection to the display broke.
bool ConnectionLost();

// Whether Qt knows where its windows are on the screen. Under Wayland no client is told: the
// backend places the program's windows from the compositor's word instead.
bool FramesKnown();

}  // namespace win::qt
