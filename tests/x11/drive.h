// Driving the real program's dialogs through XTEST: keys with their modifiers, the dialog
// windows found by process and title, and waiting until one of them has the keyboard.
// Every wait is for a condition, with the helpers' generous timeout.
#pragma once

#include "support.h"

#include <xcb/xtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

namespace xtest {

inline constexpr std::uint32_t kKeyDown = 0xFF54;
inline constexpr std::uint32_t kKeyReturn = 0xFF0D;
inline constexpr std::uint32_t kKeyEscape = 0xFF1B;
inline constexpr std::uint32_t kKeyTab = 0xFF09;
inline constexpr std::uint32_t kKeySpace = 0x20;
inline constexpr std::uint32_t kKeyShift = 0xFFE1;
inline constexpr std::uint32_t kKeyControl = 0xFFE3;
inline constexpr std::uint32_t kKeyAlt = 0xFFE9;

// Presses `keysym` with the modifiers held, then lets everything go, in the order a hand does.
inline void Press(Client& client, std::uint32_t keysym, std::initializer_list<std::uint32_t> held = {}) {
  for (std::uint32_t m : held)
    xcb_test_fake_input(client.c(), XCB_KEY_PRESS, client.Keycode(m), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  client.Key(client.Keycode(keysym));
  for (std::uint32_t m : held)
    xcb_test_fake_input(client.c(), XCB_KEY_RELEASE, client.Keycode(m), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  client.Sync();
}

inline void Type(Client& client, const std::string& latin) {
  for (char ch : latin) Press(client, std::uint32_t(static_cast<unsigned char>(ch)));
}

// A shown window of the program with this title, wider than its icon cell (which can bear
// the same title).
inline xcb_window_t FindDialog(Client& client, pid_t pid, const std::string& title) {
  for (xcb_window_t w : client.Children(client.Root())) {
    if (!client.Viewable(w) || client.Cardinal(w, "_NET_WM_PID") != std::uint32_t(pid)) continue;
    if (client.Text(w, "_NET_WM_NAME") != title) continue;
    RECT r = client.Geometry(w);
    if (r.right - r.left > 120) return w;
  }
  return XCB_NONE;
}

inline xcb_window_t WaitForDialog(Client& client, pid_t pid, const std::string& title) {
  xcb_window_t found = XCB_NONE;
  WaitFor([&] { return (found = FindDialog(client, pid, title)) != XCB_NONE; });
  return found;
}

inline xcb_window_t InputFocus(Client& client) {
  Reply<xcb_get_input_focus_reply_t> r(
      xcb_get_input_focus_reply(client.c(), xcb_get_input_focus(client.c()), nullptr));
  return r ? r->focus : XCB_NONE;
}

// Keys go where the server's focus is: wait until the program has put it on `w`.
inline bool WaitForFocus(Client& client, xcb_window_t w) {
  return WaitFor([&] { return InputFocus(client) == w; });
}

}  // namespace xtest
