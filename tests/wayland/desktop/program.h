// The real program run against the test's compositor: its environment is the test's with
// the compositor's, and no X display nor Qt platform of the test's own reaches it.
#pragma once

#include "support/program_process.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace wltest {

class Program : public test::ProgramProcess {
 public:
  Program(const std::vector<std::string>& args, const std::vector<std::string>& env)
      : ProgramProcess(Binary(), args, env, {"DISPLAY", "QT_QPA_PLATFORM"}) {}

 private:
  static std::string Binary() {
    const char* binary = std::getenv("FENNIMAW_BINARY");
    return binary && *binary ? binary : FENNIMAW_BUILT_BINARY;
  }
};

}  // namespace wltest
