// libFuzzer target. The number conversion: ParseNumberWord and ScanNumber agree with a model that
// takes a number's low bits from its last digits. Any failed property ends the run with the
// property's account, so the input is kept.
#include <cstdio>
#include <cstdlib>

#include "properties.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string failure = fuzz::CheckNumberWord(input);
  if (!failure.empty()) {
    std::fprintf(stderr, "property failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
