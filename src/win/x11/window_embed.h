// Puts the program's Qt windows on its desktop when that desktop is a window of our own:
// each top-level window (icon, dialog, message box) becomes a child of that window. Qt only.
#pragma once

#include <cstdint>

namespace win::x11 {

// From now on, every top-level widget shown, menus and tooltips aside, is embedded in
// `surface`; a dialog is centred on it. Again with another surface: that one from then on.
void EmbedTopLevelWidgets(std::uint32_t surface);

}  // namespace win::x11
