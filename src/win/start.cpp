// The choice of desktop at start: the in-memory one for a snapshot, else the real one: on a
// Wayland compositor that offers layer-shell, else on the X display (in a window of its own
// under a Wayland compositor without layer-shell, or with --window).
#include "win/start.h"

#include "win/backend.h"
#include "win/headless/headless.h"
#include "win/profile/profile.h"
#include "win/messages/queue_internal.h"
#if FENNIMAW_HAVE_X11
#include "win/x11/x11.h"
#endif
#if FENNIMAW_HAVE_WAYLAND
#include "win/wayland/wayland.h"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace win {

namespace {

bool snapshotRun = false;

// Whether the snapshot's file can be made, asked before any Step runs, so that a long run does
// not end in finding out; why not in `why`. A file that is not there yet is made and removed
// again; a pipe or a device is not opened. Writing can still fail later (a full disk).
bool SnapshotCanBeMade(const std::string& path, std::string& why) {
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

DesktopStart Refused(std::string error, int exitCode) {
  DesktopStart start;
  start.error = std::move(error);
  start.exitCode = exitCode;
  return start;
}

DesktopStart Started() {
  DesktopStart start;
  start.started = true;
  start.anotherInstance = CurrentBackend().AnotherInstanceRunning();
  return start;
}

DesktopStart StartSnapshot(const DesktopOptions& options) {
  std::string why;
  if (!SnapshotCanBeMade(options.snapshot, why))
    return Refused("cannot write " + options.snapshot + ": " + why, 1);
  headless::Options desktop;
  desktop.width = options.width;
  desktop.height = options.height;
  headless::Install(desktop);
#if FENNIMAW_HAVE_X11
  x11::LendIconTitles();
#endif
  if (options.hasSeed) FixTimeOfDay(options.seed);
  headless::SetSnapshot(options.snapshot, options.steps);
  SetProfileReadOnly(true);
  snapshotRun = true;
  return Started();
}

const char kSnapshotHint[] = "use --snapshot FILE.png to see the patterns without one";

DesktopStart StartReal(const DesktopOptions& options) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool onWayland = wayland && *wayland && !options.window && options.surface.empty();
  // Why the Wayland desktop itself is not drawn on, said once when the fallback runs.
  std::string notOnWayland = "a Wayland session hides the desktop from X programs";
#if FENNIMAW_HAVE_WAYLAND
  if (onWayland) {
    std::string why;
    if (wayland::Install(why)) {
      if (options.hasSeed) FixTimeOfDay(options.seed);
      snapshotRun = false;
      return Started();
    }
    notOnWayland = why;
  }
#endif
#if FENNIMAW_HAVE_X11
  bool inWindow = options.window;
  const char* display = std::getenv("DISPLAY");
  const bool noX = !display || !*display;
  // Under Wayland an X program sees and draws under no other window: a desktop of its own,
  // which only XWayland can show.
  if (onWayland) {
    if (noX)
      return Refused(notOnWayland + ", and a window of its own (--window) needs XWayland: DISPLAY is not set; " +
                         kSnapshotHint,
                     2);
    std::fprintf(stderr, "fennimaw: %s; running in a window of its own (--window)\n", notOnWayland.c_str());
    inWindow = true;
  }
  std::string why;
  bool installed = inWindow ? x11::InstallInWindow(options.windowWidth, options.windowHeight, why)
                            : x11::Install(options.surface, why);
  if (!installed && inWindow && noX && wayland && *wayland) why = "--window needs XWayland: " + why;
  if (!installed) return Refused(why + "; " + kSnapshotHint, 2);
  if (options.hasSeed) FixTimeOfDay(options.seed);
  snapshotRun = false;
  return Started();
#else
  if (onWayland) return Refused(notOnWayland + "; " + kSnapshotHint, 2);
  return Refused(std::string("no desktop to draw on in this build; ") + kSnapshotHint, 2);
#endif
}

}  // namespace

DesktopStart StartDesktop(const DesktopOptions& options) {
  // From here on a termination signal ends the session in order, even one that comes while
  // the desktop is still being set up.
  InstallTerminationSignals();
  return options.snapshot.empty() ? StartReal(options) : StartSnapshot(options);
}

int EndDesktop(int code) {
  if (!snapshotRun) EndProcess(code);
  return headless::SnapshotWritten() ? code : 1;
}

}  // namespace win
