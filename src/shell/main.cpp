// The process entry: reads the command line, chooses the desktop (the headless one for
// --snapshot, the real one otherwise), hands the program its resources and runs WinMain.
#include "resources/resources.h"
#include "shell/cmdline.h"
#include "shell/mainwnd.h"
#include "win/backend.h"
#include "win/headless/headless.h"
#include "win/queue_internal.h"
#if FENNIMAW_HAVE_X11
#include "win/x11/x11.h"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Whether the snapshot's file can be made, asked before any Step runs, so that a long run does
// not end in finding out; why not in `why`. A file that is not there yet is made and removed
// again; a pipe or a device is not opened. Writing can still fail later (a full disk).
static bool SnapshotCanBeMade(const std::string& path, std::string& why) {
  struct stat status {};
  int fd = -1;
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      why = std::strerror(EISDIR);
      return false;
    }
    if (!S_ISREG(status.st_mode)) {
      if (access(path.c_str(), W_OK) != 0) why = std::strerror(errno);
      return why.empty();
    }
    fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } else if (errno == ENOENT) {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) unlink(path.c_str());
  }
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  close(fd);
  return true;
}

int main(int argc, char** argv) {
  CommandLineOptions options;
  std::string error;
  if (!ParseCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "fennimaw: %s (try 'fennimaw --help')\n", error.c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(HelpText(), stdout);
    return 0;
  }
  if (options.Version) {
    std::puts("fennimaw " FENNIMAW_VERSION);
    return 0;
  }
  // From here on a termination signal ends the session in order, even one that comes while
  // the desktop is still being set up.
  win::InstallTerminationSignals();
  if (options.Snapshot.empty()) {
#if FENNIMAW_HAVE_X11
    std::string why;
    // Under Wayland an X program sees and draws under no other window: a desktop of its own.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland && !options.Window && options.Surface.empty()) {
      const char* display = std::getenv("DISPLAY");
      if (display && *display)
        std::fputs("fennimaw: a Wayland session hides the desktop from X programs; running in a "
                   "window of its own (--window)\n", stderr);
      options.Window = true;
    }
    bool installed = options.Window
                         ? win::x11::InstallInWindow(options.WindowWidth, options.WindowHeight, why)
                         : win::x11::Install(options.Surface, why);
    if (!installed) {
      std::fprintf(stderr, "fennimaw: %s; use --snapshot FILE.png to see the patterns without one\n",
                   why.c_str());
      return 2;
    }
    if (options.HasSeed) win::FixTimeOfDay(static_cast<long>(options.Seed));
    SetProgramResources(&ProgramResourceTable);
    HINSTANCE running;
    if (win::CurrentBackend().AnotherInstanceRunning()) running = GetProgramInstance();
    win::EndProcess(WinMain(GetProgramInstance(), running, options.CommandLine.c_str(), SW_SHOWNORMAL));
#endif
    std::fprintf(stderr,
                 "fennimaw: no desktop to draw on in this build; use --snapshot FILE.png to see "
                 "the patterns without one\n");
    return 2;
  }
  std::string why;
  if (!SnapshotCanBeMade(options.Snapshot, why)) {
    std::fprintf(stderr, "fennimaw: cannot write %s: %s\n", options.Snapshot.c_str(), why.c_str());
    return 1;
  }
  win::headless::Options desktop;
  desktop.width = options.Width;
  desktop.height = options.Height;
  win::headless::Install(desktop);
  if (options.HasSeed) win::FixTimeOfDay(static_cast<long>(options.Seed));
  win::headless::SetSnapshot(options.Snapshot, options.Steps);
  win::SetProfileReadOnly(true);
  SetProgramResources(&ProgramResourceTable);
  HINSTANCE previous;
  if (win::CurrentBackend().AnotherInstanceRunning()) previous = GetProgramInstance();
  int code = WinMain(GetProgramInstance(), previous, options.CommandLine.c_str(), SW_SHOWNORMAL);
  if (!win::headless::SnapshotWritten()) return 1;
  return code;
}
