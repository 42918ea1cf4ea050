// The process entry: reads the command line, asks the layer for a desktop (the in-memory one
// for --snapshot, the real one otherwise), hands the program its resources and runs WinMain.
#include "resources/resources.h"
#include "shell/cmdline.h"
#include "shell/mainwnd.h"
#include "win/win.h"

#include <cstdio>
#include <string>

// Runs the process from argument check to exit status. A bad command line, --help, --version and
// --autostart each return before StartDesktop is called, so none of them opens a desktop.
// Otherwise the options are copied into win::DesktopOptions, and the desktop must have started
// before the resources are set and WinMain runs. WinMain's result passes through EndDesktop, which
// gives the final status.
int main(int argc, char** argv) {
  CommandLineOptions options;
  std::string error;
  if (!ParseCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "fennimaw: %s (try 'fennimaw --help')\n", error.c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(HelpText(PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_ENGLISH), stdout);
    return 0;
  }
  if (options.Version) {
    std::puts("fennimaw " FENNIMAW_VERSION);
    return 0;
  }
  if (options.Autostart >= 0) {
    if (!SetStartAtLogin(options.Autostart)) return 1;
    if (options.Autostart) std::printf("fennimaw: starts at login: %s\n", win::StartAtLoginPath().c_str());
    else std::printf("fennimaw: does not start at login: %s is not there\n", win::StartAtLoginPath().c_str());
    return 0;
  }
  win::DesktopOptions desktop;
  desktop.snapshot = options.Snapshot;
  desktop.steps = options.Steps;
  desktop.width = options.Width;
  desktop.height = options.Height;
  desktop.surface = options.Surface;
  desktop.window = options.Window;
  desktop.windowWidth = options.WindowWidth;
  desktop.windowHeight = options.WindowHeight;
  desktop.hasSeed = options.HasSeed;
  // ParseWhole delivered the seed as a long, so converting it back loses nothing.
  desktop.seed = static_cast<long>(options.Seed);
  win::DesktopStart start = win::StartDesktop(desktop);
  if (!start.started) {
    std::fprintf(stderr, "fennimaw: %s\n", start.error.c_str());
    return start.exitCode;
  }
  // Must come before WinMain, which loads its icon and dialogs by name.
  SetProgramResources(&ProgramResourceTable);
  HINSTANCE previous;
  if (start.anotherInstance) previous = GetProgramInstance();
  return win::EndDesktop(
      WinMain(GetProgramInstance(), previous, options.CommandLine.c_str(), SW_SHOWNORMAL));
}
