// The layer's connection: globals bound as the registry names them, outputs placed by
// xdg-output, the seat's input handed on to the surface it is on.
#include "win/wayland/wayland_display.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "win/wayland/layer_shell_protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cstring>

namespace win::wayland {

namespace {

// Keeps one Wayland connection and turns its C events into calls on a Display. Connect opens the
// connection, and the registry's announcements arrive in Global, which binds the interfaces it
// recognises. The listener tables cast their data pointer back to a Display or an Output; output
// events edit the Output in place, while seat events go through the Display to the handlers stored
// for the surface under the pointer or keyboard. Handlers run only while events are dispatched, in
// a round trip or through ReadAndDispatch and DispatchPending.
Display& Of(void* data) { return *static_cast<Display*>(data); }

const wl_registry_listener kRegistry = {
    [](void* d, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version) {
      Of(d).Global(r, name, interface, version);
    },
    [](void* d, wl_registry*, std::uint32_t name) { Of(d).GlobalRemoved(name); }};

// The display whose output this is: the listeners' data is the Output; its owner is found
// through the one Display a process has.
Display* current = nullptr;

// Without xdg-output: wl_output's own place and its current mode's size. Its scale in any
// case: a change of scale alone changes no place.
const wl_output_listener kOutput = {
    [](void* d, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
       const char*, const char*, std::int32_t) {
      auto* o = static_cast<Output*>(d);
      // Once xdg-output is watched, it alone sets the rectangle; mixing in wl_output's figures
      // would overwrite a place and size given in layout units.
      if (o->xdg) return;
      // Moves the whole rectangle and keeps its size, so position and size may come in either
      // order: {0,0,1920,1080} told x = 1920 becomes {1920,0,3840,1080}.
      OffsetRect(&o->rect, x - o->rect.left, y - o->rect.top);
    },
    [](void* d, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h, std::int32_t) {
      auto* o = static_cast<Output*>(d);
      // An output may list several modes; only the current one gives its size.
      if (o->xdg || !(flags & WL_OUTPUT_MODE_CURRENT)) return;
      o->rect.right = o->rect.left + w;
      o->rect.bottom = o->rect.top + h;
    },
    [](void* d, wl_output*) {
      auto* o = static_cast<Output*>(d);
      if (!o->xdg) o->known = true;
      // scaleTold starts at 0, so the first done event only records the scale. If that was 1 and a
      // later done follows a scale of 2, told is true and the change is reported.
      if (o->scale != o->scaleTold) {
        const bool told = o->scaleTold != 0;
        o->scaleTold = o->scale;
        if (told && o->known && current) current->OutputKnown(*o);
      }
    },
    [](void* d, wl_output*, std::int32_t scale) { static_cast<Output*>(d)->scale = std::max(1, scale); },
#ifdef WL_OUTPUT_NAME_SINCE_VERSION
    [](void*, wl_output*, const char*) {},
    [](void*, wl_output*, const char*) {},
#endif
};


// Position and size are written as they come, but the output counts as known, and the change is
// announced, only at the done event that ends the group.
const zxdg_output_v1_listener kXdgOutput = {
    [](void* d, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
      auto* o = static_cast<Output*>(d);
      OffsetRect(&o->rect, x - o->rect.left, y - o->rect.top);
    },
    [](void* d, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
      auto* o = static_cast<Output*>(d);
      o->rect.right = o->rect.left + w;
      o->rect.bottom = o->rect.top + h;
    },
    [](void* d, zxdg_output_v1*) {
      auto* o = static_cast<Output*>(d);
      o->known = true;
      // The listener's data is the Output, which has no link to its owner, hence the way through
      // current. OutputKnown keeps quiet while Connect is still setting up.
      if (current) current->OutputKnown(*o);
    },
    [](void*, zxdg_output_v1*, const char*) {},
    [](void*, zxdg_output_v1*, const char*) {}};

// Coordinates come as 24.8 fixed point and are cut to whole pixels, 10.75 to 10. The empty entries
// must stay: libwayland aborts the process when an event arrives whose listener entry is null.
const wl_pointer_listener kPointer = {
    [](void* d, wl_pointer*, std::uint32_t, wl_surface* s, wl_fixed_t x, wl_fixed_t y) {
      Of(d).PointerEnter(s, wl_fixed_to_int(x), wl_fixed_to_int(y));
    },
    [](void* d, wl_pointer*, std::uint32_t, wl_surface*) { Of(d).PointerLeave(); },
    [](void* d, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
      Of(d).PointerMotion(wl_fixed_to_int(x), wl_fixed_to_int(y));
    },
    [](void* d, wl_pointer*, std::uint32_t serial, std::uint32_t time, std::uint32_t button, std::uint32_t state) {
      Of(d).PointerButton(serial, time, button, state == WL_POINTER_BUTTON_STATE_PRESSED);
    },
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

const wl_keyboard_listener kKeyboard = {
    [](void* d, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
      Of(d).Keys().Load(format, fd, size);
    },
    [](void* d, wl_keyboard*, std::uint32_t, wl_surface* s, wl_array*) { Of(d).KeyboardEnter(s); },
    [](void* d, wl_keyboard*, std::uint32_t, wl_surface*) { Of(d).KeyboardLeave(); },
    [](void* d, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
      Of(d).Key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
    },
    [](void* d, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
       std::uint32_t group) { Of(d).Keys().Modifiers(depressed, latched, locked, group); },
    // No repeat: none of the keys the program answers means more when held.
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

// The compositor pings to learn whether the client still responds; the pong must carry the same
// serial back.
const xdg_wm_base_listener kWmBase = {
    [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }};

const wl_seat_listener kSeat = {
    [](void* d, wl_seat*, std::uint32_t caps) { Of(d).SeatCapabilities(caps); },
    [](void*, wl_seat*, const char*) {}};

}  // namespace

// On every failure why is filled and the local unique_ptr destroys the half-built Display, so the
// destructor has to cope with members that are still null.
std::unique_ptr<Display> Display::Connect(std::string& why) {
  std::unique_ptr<Display> d(new Display);
  d->display_ = wl_display_connect(nullptr);
  if (!d->display_) {
    why = "cannot connect to the Wayland compositor";
    return nullptr;
  }
  // Set before the round trips, since output events dispatched there already look for it.
  current = d.get();
  d->registry_ = wl_display_get_registry(d->display_);
  wl_registry_add_listener(d->registry_, &kRegistry, d.get());
  // The globals, then what binding them told (outputs' places), then xdg-output's answers.
  for (int i = 0; i < 3; ++i) wl_display_roundtrip(d->display_);
  // From here on output changes reach the callback; the first description of the outputs during
  // setup did not.
  d->settingUp_ = false;
  // Only these three and the layer shell are required. The other globals may be missing, and their
  // pointers then stay null.
  if (!d->compositor_ || !d->shm_ || !d->subcompositor_) {
    why = "the compositor offers no wl_compositor, wl_subcompositor or wl_shm";
    return nullptr;
  }
  if (!d->layerShell_) {
    why = "the compositor offers no layer-shell";
    return nullptr;
  }
  return d;
}

Display::~Display() {
  // Clears the pointer only if it is this object's, so that no listener can reach a destroyed
  // Display.
  if (current == this) current = nullptr;
  if (!display_) return;
  for (auto& o : outputs_) {
    // Objects made from others go first: the xdg-output before its wl_output, pointer and keyboard
    // before the seat, and every proxy before the connection it lives on.
    if (o->xdg) zxdg_output_v1_destroy(o->xdg);
    wl_output_destroy(o->output);
  }
  if (pointer_) wl_pointer_destroy(pointer_);
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  if (seat_) wl_seat_destroy(seat_);
  if (layerShell_) zwlr_layer_shell_v1_destroy(layerShell_);
  if (screencopy_) zwlr_screencopy_manager_v1_destroy(screencopy_);
  if (xdgOutputs_) zxdg_output_manager_v1_destroy(xdgOutputs_);
  if (idleInhibit_) zwp_idle_inhibit_manager_v1_destroy(idleInhibit_);
  if (wmBase_) xdg_wm_base_destroy(wmBase_);
  if (shm_) wl_shm_destroy(shm_);
  if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  // Destroy requests are only buffered until now; the flush tries to send them before the socket
  // closes.
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

void Display::Global(wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
  auto bind = [&](const wl_interface& i, std::uint32_t most) {
    // Binding above the offered version is a protocol error, and above most would bring events the
    // listeners here are not written for. Offered 6 with most 4 binds 4; offered 3 binds 3.
    return wl_registry_bind(r, name, &i, std::min(version, most));
  };
  if (is(wl_compositor_interface)) {
    compositor_ = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
  } else if (is(wl_subcompositor_interface)) {
    subcompositor_ = static_cast<wl_subcompositor*>(bind(wl_subcompositor_interface, 1));
  } else if (is(wl_shm_interface)) {
    shm_ = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
  } else if (is(zwlr_layer_shell_v1_interface)) {
    layerShell_ = static_cast<zwlr_layer_shell_v1*>(bind(zwlr_layer_shell_v1_interface, 4));
    // Kept because KeyboardOnDemand must know the version actually bound.
    layerShellVersion_ = std::min(version, 4u);
  } else if (is(xdg_wm_base_interface)) {
    wmBase_ = static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(wmBase_, &kWmBase, this);
  } else if (is(zwlr_screencopy_manager_v1_interface)) {
    screencopy_ = static_cast<zwlr_screencopy_manager_v1*>(bind(zwlr_screencopy_manager_v1_interface, 3));
  } else if (is(zwp_idle_inhibit_manager_v1_interface)) {
    idleInhibit_ = static_cast<zwp_idle_inhibit_manager_v1*>(bind(zwp_idle_inhibit_manager_v1_interface, 1));
  } else if (is(zxdg_output_manager_v1_interface)) {
    xdgOutputs_ = static_cast<zxdg_output_manager_v1*>(bind(zxdg_output_manager_v1_interface, 2));
    // The registry may name outputs before this manager. Those already in the list are caught up
    // here; later ones are watched as they are added.
    for (auto& o : outputs_) WatchOutput(*o);
  } else if (is(wl_seat_interface) && !seat_) {
    // Only the first seat is bound; the condition above passes over others while seat_ is set.
    seat_ = static_cast<wl_seat*>(bind(wl_seat_interface, 5));
    wl_seat_add_listener(seat_, &kSeat, this);
  } else if (is(wl_output_interface)) {
    auto o = std::make_unique<Output>();
    o->name = name;
    o->output = static_cast<wl_output*>(bind(wl_output_interface, 2));
    // The listener keeps this raw address. It stays valid when outputs_ grows, because the vector
    // moves the unique_ptr and not the Output.
    wl_output_add_listener(o->output, &kOutput, o.get());
    WatchOutput(*o);
    outputs_.push_back(std::move(o));
  }
}

void Display::WatchOutput(Output& o) {
  // Safe to call in either order of arrival: it does nothing without the manager, or when the
  // output is already watched.
  if (!xdgOutputs_ || o.xdg) return;
  o.xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, o.output);
  zxdg_output_v1_add_listener(o.xdg, &kXdgOutput, &o);
}

void Display::OutputKnown(Output&) {
  if (!settingUp_ && outputsChanged_) outputsChanged_();
}

void Display::GlobalRemoved(std::uint32_t name) {
  auto it = std::find_if(outputs_.begin(), outputs_.end(), [name](auto& o) { return o->name == name; });
  // The registry reports the removal of any global by number; one that matches no output is
  // ignored.
  if (it == outputs_.end()) return;
  if ((*it)->xdg) zxdg_output_v1_destroy((*it)->xdg);
  wl_output_destroy((*it)->output);
  // Erased before the callback runs, so a callback that asks for Outputs or Layout no longer finds
  // the output that went.
  outputs_.erase(it);
  if (outputsChanged_) outputsChanged_();
}

RECT Display::Layout() const {
  RECT all{};
  bool any = false;
  for (auto& o : outputs_) {
    // Outputs not yet fully described, or without area, would distort the box. {0,0,1920,1080} and
    // {1920,-200,3840,880} give {0,-200,3840,1080}; with no usable output the result is all zeros.
    if (!o->known || IsRectEmpty(&o->rect)) continue;
    if (!any) all = o->rect;
    else UnionRect(&all, &all, &o->rect);
    any = true;
  }
  return all;
}

// The event carries the full set of capabilities each time, so it is compared with what is held: a
// device is made or dropped only when its bit has changed.
void Display::SeatCapabilities(std::uint32_t caps) {
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer_) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &kPointer, this);
  } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && pointer_) {
    wl_pointer_destroy(pointer_);
    pointer_ = nullptr;
    // A destroyed pointer sends no leave event, so the surface is told here; otherwise it would go
    // on believing the pointer is on it.
    PointerLeave();
  }
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard_) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &kKeyboard, this);
  } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard_) {
    wl_keyboard_destroy(keyboard_);
    keyboard_ = nullptr;
    KeyboardLeave();
  }
}

bool Display::KeyboardOnDemand() const {
  // Without a layer shell the stored version is 0, and the answer is false.
  return layerShellVersion_ >= ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND_SINCE_VERSION;
}

void Display::Forget(wl_surface* surface) {
  // Destroys the surface's handlers too, even one that is running, which is why the button and key
  // paths call a copy.
  inputs_.erase(surface);
  if (pointerSurface_ == surface) pointerSurface_ = nullptr;
  if (keyboardSurface_ == surface) keyboardSurface_ = nullptr;
}

void Display::PointerEnter(wl_surface* surface, int x, int y) {
  pointerSurface_ = surface;
  if (auto it = inputs_.find(surface); it != inputs_.end() && it->second.enter) it->second.enter(x, y);
}

void Display::PointerMotion(int x, int y) {
  if (auto it = inputs_.find(pointerSurface_); it != inputs_.end() && it->second.motion) it->second.motion(x, y);
}

void Display::PointerLeave() {
  wl_surface* was = pointerSurface_;
  // Cleared before the handler is called, so PointerSurface already answers null inside it.
  pointerSurface_ = nullptr;
  if (auto it = inputs_.find(was); it != inputs_.end() && it->second.leave) it->second.leave();
}

void Display::PointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button, bool pressed) {
  // Stored for every button, before the left-button test and the handler, so a popup opened from
  // the handler finds the serial of this very press. A release leaves it unchanged.
  if (pressed) pressSerial_ = serial;
  if (button != BTN_LEFT) return;
  // A handler may end its surface, and with it the handler: a copy is called.
  if (auto it = inputs_.find(pointerSurface_); it != inputs_.end() && it->second.leftButton)
    if (auto f = it->second.leftButton) f(time, pressed);
}

void Display::KeyboardEnter(wl_surface* surface) {
  keyboardSurface_ = surface;
  if (auto it = inputs_.find(surface); it != inputs_.end() && it->second.keyboard) it->second.keyboard(true);
}

void Display::KeyboardLeave() {
  wl_surface* was = keyboardSurface_;
  keyboardSurface_ = nullptr;
  if (auto it = inputs_.find(was); it != inputs_.end() && it->second.keyboard) it->second.keyboard(false);
}

void Display::Key(std::uint32_t key, bool pressed) {
  // Only presses become symbols. Modifier state does not depend on this, as it reaches the keymap
  // through its own event.
  if (!pressed) return;
  xkb_keysym_t symbol = keymap_.Symbol(key);
  if (symbol == XKB_KEY_NoSymbol) return;
  if (auto it = inputs_.find(keyboardSurface_); it != inputs_.end() && it->second.key)
    if (auto f = it->second.key) f(symbol);
}

bool Display::ReadAndDispatch() {
  // Whatever another caller queued goes first; then the socket is read without blocking.
  while (wl_display_prepare_read(display_) != 0) {
    // prepare_read refuses while events are still queued, so they are dispatched until the queue
    // is empty.
    if (wl_display_dispatch_pending(display_) < 0) return false;
  }
  // A successful prepare_read must be followed by a read or a cancel. This read only queues the
  // events; the handlers run in the dispatch after it.
  if (wl_display_read_events(display_) < 0) return false;
  return DispatchPending();
}

bool Display::DispatchPending() { return wl_display_dispatch_pending(display_) >= 0 && !Broken(); }

void Display::Flush() { wl_display_flush(display_); }

// Waits for the compositor to answer, and dispatches events meanwhile, so input and output
// handlers can run inside this call.
bool Display::RoundTrip() { return wl_display_roundtrip(display_) >= 0 && !Broken(); }

}  // namespace win::wayland
