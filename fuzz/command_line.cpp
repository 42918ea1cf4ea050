// libFuzzer target. The command line: any arguments (cut at NUL bytes) give either an error or
// options in range that parse the same when written out again. Any failed property ends the run
// with the property's account, so the input is kept.
#include <cstdio>
#include <cstdlib>

#include "properties.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string failure = fuzz::CheckCommandLine(input);
  if (!failure.empty()) {
    std::fprintf(stderr, "property failed: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
