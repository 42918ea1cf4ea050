// Shared set-up for the program's headless tests: a fresh layer on a headless desktop, the
// program's resources, its module state cleared, and a settings folder of the test's own.
#pragma once

#include "resources/resources.h"
#include "settings/settings.h"
#include "shell/mainwnd.h"
#include "shell/patterns.h"
#include "surface/surface.h"
#include "win/diagnostics.h"
#include "win/headless/headless.h"
#include "win/win.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace test {

// A settings folder that lives as long as the object: XDG_CONFIG_HOME points at it.
class ConfigFolder {
 public:
  ConfigFolder() {
    char pattern[] = "/tmp/fennimaw-test-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    setenv("HOME", root_.c_str(), 1);
  }
  ~ConfigFolder() { std::filesystem::remove_all(root_); }
  std::string Root() const { return root_; }
  std::string File() const { return root_ + "/fennimaw/fenmaw.ini"; }
  bool Exists() const { return std::filesystem::exists(File()); }
  std::string Read() const {
    std::ifstream in(File(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& text) const {
    std::filesystem::create_directories(root_ + "/fennimaw");
    std::ofstream(File(), std::ios::binary) << text;
  }

 private:
  std::string root_;
};

// A fresh desktop with the program's resources, and no program state left from before; with
// `tray`, the desktop has a system tray.
inline void FreshDesktop(int width = 640, int height = 480, bool tray = false) {
  win::headless::Options o;
  o.width = width;
  o.height = height;
  o.tray = tray;
  win::headless::Install(o);
  win::SetProfileReadOnly(false);
  SetProgramResources(&ProgramResourceTable);
  ResetProgramState();
}

// Start-up as WinMain does it, without entering the loop: the test pumps time itself.
inline int StartProgram(const char* commandLine) {
  RegisterMainClass(GetProgramInstance());
  return InstanceStartup(GetProgramInstance(), commandLine);
}

// The value of a key in the settings file's text, or "" (a plain look-up for assertions).
inline std::string IniValue(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

}  // namespace test
