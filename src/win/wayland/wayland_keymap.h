// The seat's keymap as the compositor hands it over (wl_keyboard.keymap), turning the key
// codes it sends into the symbols they stand for. A virtual keyboard (wtype) brings a keymap
// of its own, with its symbols on whatever codes it likes, so no code is taken for a key.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>

namespace win::wayland {

class Keymap {
 public:
  Keymap();
  ~Keymap();
  Keymap(const Keymap&) = delete;
  Keymap& operator=(const Keymap&) = delete;

  // wl_keyboard.keymap: takes `fd` (closes it) and replaces the keymap with what it holds;
  // anything but an XKB text keymap leaves none.
  void Load(std::uint32_t format, int fd, std::uint32_t size);
  // wl_keyboard.modifiers.
  void Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
  // The symbol of a key (wl_keyboard.key's code); XKB_KEY_NoSymbol without a keymap.
  xkb_keysym_t Symbol(std::uint32_t key) const;

 private:
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
};

}  // namespace win::wayland
