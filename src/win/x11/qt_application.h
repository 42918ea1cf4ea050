// The one QApplication of the process, and whether Qt's own X connection still holds.
#pragma once

#include <QApplication>

namespace win::x11 {

// Made on first use, with `exitGuard` to run at exit (Qt ends the process with exit(1) when
// its connection breaks); never destroyed.
QApplication& Application(void (*exitGuard)());
// Whether the X connection Qt holds for the program has broken.
bool QtConnectionBroken();

}  // namespace win::x11
