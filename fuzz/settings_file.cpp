// libFuzzer target. The settings file reader and writer: any file's bytes, every read the program
// makes, then one write that must read back while every other key stays. Any failed property ends
// the run with the property's account, so the input is kept.
#include <cstdio>
#include <cstdlib>

#include "properties.h"

static const fuzz::ScratchSettings scratch;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string failure = fuzz::CheckSettingsFile(scratch, input);
  if (!failure.empty()) {
    std::fprintf(stderr, "property failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
