// The keymap: read from the compositor's shared file, compiled by libxkbcommon.
#include "win/wayland/wayland_keymap.h"

#include <wayland-client-protocol.h>

#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace win::wayland {

Keymap::Keymap() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}

Keymap::~Keymap() {
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

void Keymap::Load(std::uint32_t format, int fd, std::uint32_t size) {
  if (state_) xkb_state_unref(state_), state_ = nullptr;
  if (keymap_) xkb_keymap_unref(keymap_), keymap_ = nullptr;
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && context_ && size > 0) {
    // The compositor may hand the same file to every client: read-only, and private.
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      // The text up to its terminating zero, which compositors send within `size` and which
      // libxkbcommon will not parse.
      const char* chars = static_cast<const char*>(text);
      keymap_ = xkb_keymap_new_from_buffer(context_, chars, strnlen(chars, size),
                                           XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
    }
    if (keymap_) state_ = xkb_state_new(keymap_);
  }
  close(fd);
}

void Keymap::Modifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                       std::uint32_t group) {
  if (state_) xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

xkb_keysym_t Keymap::Symbol(std::uint32_t key) const {
  // XKB's codes are the evdev codes wl_keyboard sends, moved up by 8.
  return state_ ? xkb_state_key_get_one_sym(state_, key + 8) : XKB_KEY_NoSymbol;
}

}  // namespace win::wayland
