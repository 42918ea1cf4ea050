// libFuzzer target. ColorText: any text reads as the model of "%d %d %d" reads it, and the written
// form of every colour reads back to that colour. Any failed property ends the run with the
// property's account, so the input is kept.
#include <cstdio>
#include <cstdlib>

#include "properties.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string failure = fuzz::CheckColorText(input);
  if (!failure.empty()) {
    std::fprintf(stderr, "property failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
