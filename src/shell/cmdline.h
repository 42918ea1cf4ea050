// The program's command line: GNU-style options around the command word of the Windows
// program, whose first word names the pattern to start.
#pragma once

#include <string>

struct CommandLineOptions {
  bool Help = false;
  bool Version = false;
  std::string Snapshot;     // --snapshot FILE.png: run on the headless desktop, write a picture
  int Steps = 50;           // --steps N
  int Width = 640;          // --size WxH
  int Height = 480;
  bool HasSeed = false;     // --seed N
  unsigned long Seed = 0;
  std::string Surface;      // --surface root|overlay
  bool Window = false;      // --window[=WxH]: a desktop of its own in a window
  int WindowWidth = 640;
  int WindowHeight = 480;
  int Autostart = -1;       // --autostart=on|off: 1 or 0; -1 when not given
  std::string CommandLine;  // the arguments that are not options, joined by blanks
};

// Fills `options`; on a bad command line returns false with a one-line reason in `error`.
bool ParseCommandLine(int argc, char** argv, CommandLineOptions& options, std::string& error);
// The summary of --help, in English or in the program's own Japanese.
const char* HelpText(bool english);
