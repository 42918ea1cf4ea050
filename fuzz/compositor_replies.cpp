// libFuzzer target. The compositors' IPC replies: the JSON reader takes exactly what the model
// of JSON takes and what it reads writes back to itself; sway's tree and Hyprland's replies
// give windows or, with no windows, one line saying why. Never a crash.
#include <cstdio>
#include <cstdlib>

#include "reply_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string failure = fuzz::CheckCompositorReplies(input);
  if (!failure.empty()) {
    std::fprintf(stderr, "property failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
