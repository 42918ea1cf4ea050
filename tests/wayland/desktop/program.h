// The real program run against the test's compositor: its environment is the test's with
// the compositor's, and no X display nor Qt platform of the test's own reaches it; its
// settings in a folder of the test's.
#pragma once

#include "support/program_process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support.h"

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

// A settings folder of the program's own, and what it wrote there.
class Home {
 public:
  Home() {
    char pattern[] = "/tmp/fennimaw-home-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  ~Home() { std::filesystem::remove_all(root_); }
  std::vector<std::string> Env() const {
    return {"HOME=" + root_, "XDG_CONFIG_HOME=" + root_ + "/config"};
  }
  std::string Ini() const {
    std::ifstream in(root_ + "/config/fennimaw/fenmaw.ini");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string root_;
};

// The program's environment on the compositor, with its settings in `home`.
inline std::vector<std::string> Environment(const Sway& sway, const Home& home) {
  std::vector<std::string> env = sway.Env();
  for (const std::string& e : home.Env()) env.push_back(e);
  return env;
}

}  // namespace wltest
