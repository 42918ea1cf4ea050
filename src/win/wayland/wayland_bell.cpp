// The bell through libcanberra, its context made on the first ring.
#include "win/wayland/wayland_bell.h"

#include <canberra.h>

namespace win::wayland {

Bell::~Bell() {
  if (context_) ca_context_destroy(context_);
}

void Bell::Ring() {
  if (failed_) return;
  if (!context_ && (ca_context_create(&context_) != CA_SUCCESS || !context_)) {
    context_ = nullptr;
    failed_ = true;
    return;
  }
  ca_context_play(context_, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION, "Fennimaw",
                  nullptr);
}

}  // namespace win::wayland
