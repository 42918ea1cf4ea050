// Starting the program at login: the autostart entry written as a profile file is (its
// folder made, a link written through, replaced whole under the lock) or removed.
#include "win/profile/autostart.h"

#include "win/profile/profile_files.h"
#include "win/win.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace win::profile {

namespace {

// The program as the entry names it: this very file, so that a build run from its own
// folder starts at login as well as an installed one.
std::string ThisProgram() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "fennimaw";
  return std::string(path, static_cast<std::size_t>(n));
}

// An Exec argument: quoted where it holds a reserved character, with '"', '`', '$' and '\'
// escaped inside the quotes; then, the whole line being a string value, each '\' doubled, and
// '%' (a field code) doubled.
std::string ExecArgument(std::string_view argument) {
  const bool quote = argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
  std::string quoted;
  for (char c : argument) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
  }
  if (quote) quoted = '"' + quoted + '"';
  std::string line;
  for (char c : quoted) {
    if (c == '\\' || c == '%') line += c;
    line += c;
  }
  return line;
}

BOOL Fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "%s: cannot %s: %s\n", program_invocation_short_name, what.c_str(), why.c_str());
  return FALSE;
}

}  // namespace

std::string AutostartEntry(const std::string& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Fennimaw\n"
         "Comment=Animate a pattern on the desktop, behind every window\n"
         "Comment[ja]=ウィンドウの後ろのデスクトップに模様を動かします\n"
         "Exec=" + ExecArgument(program) + "\n"
         "Icon=fennimaw\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace win::profile

namespace win {

std::string StartAtLoginPath() {
  const std::optional<std::string> config = profile::UserConfigFolder();
  return config ? *config + "/autostart/fennimaw.desktop" : std::string();
}

}  // namespace win

BOOL SetStartAtLogin(BOOL on) {
  using namespace win::profile;
  const std::string path = win::StartAtLoginPath();
  if (path.empty()) return Fail("name the autostart entry", "HOME and XDG_CONFIG_HOME name no absolute folder");
  if (!on) {
    // A link in the entry's place is the entry: it goes, not what it names.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? TRUE : Fail("remove " + path, std::strerror(errno));
    if (S_ISDIR(status.st_mode)) return Fail("remove " + path, NotRegular(status.st_mode));
    return ::unlink(path.c_str()) == 0 ? TRUE : Fail("remove " + path, std::strerror(errno));
  }
  if (const int error = MakeFolder(FolderOf(path))) return Fail("write " + path, std::strerror(error));
  const std::string entry = AutostartEntry(ThisProgram());
  const std::string why = ChangeFile(
      path, [&entry](std::string bytes) -> std::optional<std::string> {
        if (bytes == entry) return std::nullopt;
        return entry;
      },
      false);
  return why.empty() ? TRUE : Fail("write " + path, why);
}

BOOL StartsAtLogin() {
  struct stat status {};
  const std::string path = win::StartAtLoginPath();
  return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}
