// Reading the command line. Every value is checked before anything else happens, so a bad
// one ends the program with one line and status 2.
#include "shell/cmdline.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Turns argv into a CommandLineOptions, or into a one-line reason why it cannot. ParseCommandLine
// walks the arguments once from left to right: options fill their fields, and the other words are
// joined into CommandLine, which main hands to WinMain. ParseSize splits a WxH value and gives
// both halves to ParseWhole, the strict number check that --steps and --seed use too. Neither
// helper writes its results unless the whole text passes, so a refused value leaves the fields as
// they were. HelpText takes no part in the parse and repeats the option defaults by hand.
bool ParseWhole(const char* text, long min, long max, long& out) {
  // Empty text must be refused here: strtol would convert nothing, return 0 and leave end on the
  // terminator, which the test below would take for a valid 0.
  if (!text || !*text) return false;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // The number must reach the end of the text: "12a" stops at 'a' and "abc" at its first
  // character, so both fail.
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

// Splits at the first 'x': "640x480" gives "640" and "480". "640x480x2" leaves "480x2" for the
// height and "x480" an empty width, and ParseWhole refuses both.
bool ParseSize(const char* text, int& width, int& height) {
  const char* x = text ? std::strchr(text, 'x') : nullptr;
  if (!x) return false;
  std::string w(text, x - text);
  long wv, hv;
  if (!ParseWhole(w.c_str(), 1, 8192, wv) || !ParseWhole(x + 1, 1, 8192, hv)) return false;
  // Written only after both halves have passed, so a bad height cannot leave a new width beside an
  // old height.
  width = static_cast<int>(wv);
  height = static_cast<int>(hv);
  return true;
}

}  // namespace

// Returns string literals, which live as long as the program, so the caller frees nothing. The
// defaults named in the text (50 steps, 640x480) are copies of the initialisers in
// CommandLineOptions; when one changes, both languages must follow.
const char* HelpText(bool english) {
  if (english)
    return "Usage: fennimaw [OPTION]... [PATTERN]\n"
           "Animate a pattern on the desktop, behind every window.\n"
           "\n"
           "PATTERN is the number of the pattern to start (the command line's first word):\n"
           "  1  Drawn to the Center  squares of the desktop drawn toward the centre\n"
           "  2  Quix Imitation       two bouncing lines with trails\n"
           "  3  Wriggle Parade       a parade of figures along the bottom edge\n"
           "  4  Block Breaker        a block-breaking game\n"
           "  0  no pattern.  Without PATTERN the last pattern saved is started; when\n"
           "     none was saved, or the number names no pattern, the main dialog opens.\n"
           "\n"
           "Options:\n"
           "  --snapshot FILE.png  run on an in-memory desktop and write it as a PNG\n"
           "                       picture (the settings file is read, never written)\n"
           "  --steps N            with --snapshot: timer steps to run first (default 50)\n"
           "  --size WxH           with --snapshot: the desktop's size (default 640x480)\n"
           "  --seed N             the random seed (default: the time of day)\n"
           "  --surface root|overlay  draw on the root window or on an overlay of our own\n"
           "  --window[=WxH]       run on a desktop of its own in a resizable window\n"
           "                       (default 640x480; the default under a Wayland\n"
           "                       compositor that offers no layer-shell)\n"
           "  --autostart=on|off   start at login, or no longer: write or remove\n"
           "                       $XDG_CONFIG_HOME/autostart/fennimaw.desktop, and exit\n"
           "  --help               show this help and exit\n"
           "  --version            show the version and exit\n"
           "\n"
           "The settings file is $XDG_CONFIG_HOME/fennimaw/fenmaw.ini\n"
           "(~/.config/fennimaw/fenmaw.ini when XDG_CONFIG_HOME is unset).  SIGTERM,\n"
           "SIGINT and SIGHUP end the program in order, saving its settings; one\n"
           "ignored at start (SIGHUP under nohup) stays ignored.\n"
           "\n"
           "Exit status: 0 when the program ends in order; 1 when its settings could not\n"
           "be saved at the end, the snapshot not written or the autostart entry not\n"
           "written or removed (a line on standard error says why); 2 when it cannot\n"
           "start (a wrong option, no desktop to draw on).\n"
           "\n"
           "Under Wayland (WAYLAND_DISPLAY set) the patterns go on the desktop itself\n"
           "where the compositor offers layer-shell (sway, Hyprland, labwc, Wayfire,\n"
           "KDE Plasma); windows are walls where it tells where they are (sway,\n"
           "Hyprland, KDE Plasma's KWin).  Where the desktop has a system tray, the\n"
           "program's icon is there too; its menu's Start at login is --autostart.\n";
  // Reached for every interface language except English, since main passes true for English alone.
  return "使い方: fennimaw [オプション]... [模様]\n"
         "ウィンドウの後ろのデスクトップに模様を動かします。\n"
         "\n"
         "模様は始める模様の番号です (コマンド行の最初の語):\n"
         "  1  中央に吸い込まれる  デスクトップの四角が中央へ吸い込まれる\n"
         "  2  Quixの真似          跳ね回る二本の線とその残像\n"
         "  3  にょろにょろ        画面の下を行進する小さな絵\n"
         "  4  ブロックくずし      ブロックくずしのゲーム\n"
         "  0  模様なし。模様がなければ前回保存した模様を始めます。保存されて\n"
         "     いないとき、または番号の模様がないときはメインダイアログを開きます。\n"
         "\n"
         "オプション:\n"
         "  --snapshot FILE.png  メモリ上のデスクトップで動かし、PNG の画像に書く\n"
         "                       (設定ファイルは読むだけで、書きません)\n"
         "  --steps N            --snapshot で: 先に進めるタイマーの回数 (既定 50)\n"
         "  --size WxH           --snapshot で: デスクトップの大きさ (既定 640x480)\n"
         "  --seed N             乱数の種 (既定: 時刻)\n"
         "  --surface root|overlay  ルートウィンドウか専用のオーバーレイに描く\n"
         "  --window[=WxH]       大きさを変えられるウィンドウの中の専用デスクトップ\n"
         "                       で動かす (既定 640x480。layer-shell のない Wayland\n"
         "                       のコンポジタでは既定)\n"
         "  --autostart=on|off   ログイン時に起動する・しない:\n"
         "                       $XDG_CONFIG_HOME/autostart/fennimaw.desktop を\n"
         "                       書く・消す、そして終了\n"
         "  --help               この説明を表示して終了\n"
         "  --version            版を表示して終了\n"
         "\n"
         "設定ファイルは $XDG_CONFIG_HOME/fennimaw/fenmaw.ini です\n"
         "(XDG_CONFIG_HOME がないときは ~/.config/fennimaw/fenmaw.ini)。\n"
         "SIGTERM、SIGINT、SIGHUP では設定を保存して順に終わります。起動時に\n"
         "無視されていたもの (nohup の下の SIGHUP) は無視されたままです。\n"
         "\n"
         "終了状態: 順に終わったときは 0、終わりに設定を保存できなかったとき、\n"
         "スナップショットを書けなかったとき、または自動起動の項目を書けなかった・\n"
         "消せなかったときは 1 (標準エラーの一行がわけを言います)、\n"
         "始められないとき (誤ったオプション、描くデスクトップがない) は 2。\n"
         "\n"
         "Wayland (WAYLAND_DISPLAY あり) では、コンポジタに layer-shell があれば\n"
         "(sway、Hyprland、labwc、Wayfire、KDE Plasma) デスクトップそのものに描き、\n"
         "ウィンドウの場所を教えるコンポジタ (sway、Hyprland、KDE Plasma の KWin) では\n"
         "ウィンドウが壁になります。システムトレイのあるデスクトップでは、そこにも\n"
         "アイコンが出ます (そのメニューの「ログイン時に起動」は --autostart と同じ)。\n";
}

// A repeated option overwrites its earlier value, so the last one counts. On failure the fields of
// the options already read stay filled, and CommandLine is not set; main then uses only the error.
bool ParseCommandLine(int argc, char** argv, CommandLineOptions& options, std::string& error) {
  std::string words;
  bool optionsEnded = false;
  bool haveWord = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An empty argument and a lone "-" are too short to be options and count as words; after "--"
    // everything does.
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      // A dash before a digit starts a negative pattern number, so "-1" is kept as a word while
      // "-x" is refused. The size test keeps arg[1] within the text.
      if (!optionsEnded && arg.size() > 1 && arg[0] == '-' &&
          !(arg[1] >= '0' && arg[1] <= '9')) {
        error = "unknown option '" + arg + "'";
        return false;
      }
      // haveWord, not words.empty(), decides on the blank, so an empty first argument still
      // counts: "" and "2" join to " 2". CopyCommandWord stops at that blank, and the saved
      // pattern is read instead.
      if (haveWord) words += ' ';
      words += arg;
      haveWord = true;
      continue;
    }
    if (arg == "--") { optionsEnded = true; continue; }
    std::string name = arg, value;
    bool hasValue = false;
    // Only the first '=' splits, so "--snapshot=a=b.png" keeps "a=b.png" as its value.
    if (std::size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    // Uses the text after '=' if there was one, else takes the next argument. It advances the
    // loop's own i, so that argument is not read again as a word or an option. "--steps=" counts
    // as having a value, an empty one, which the option's own check must refuse.
    auto needValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= argc) {
        error = "option '" + name + "' needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    // With a value attached, as in "--help=x", the name falls through to the unknown option
    // branch. The loop goes on after --help, so a bad option later in the line still fails.
    if (name == "--help" && !hasValue) options.Help = true;
    else if (name == "--version" && !hasValue) options.Version = true;
    else if (name == "--snapshot") {
      if (!needValue()) return false;
      // An empty Snapshot is the field's default, so an empty name would look the same as no
      // --snapshot.
      if (value.empty()) { error = "--snapshot needs a file name"; return false; }
      options.Snapshot = value;
    } else if (name == "--steps") {
      long v;
      if (!needValue()) return false;
      // The upper limit keeps the number within int for the cast below.
      if (!ParseWhole(value.c_str(), 0, 100000000, v)) {
        error = "bad value for --steps: '" + value + "' (a whole number from 0)";
        return false;
      }
      options.Steps = static_cast<int>(v);
    } else if (name == "--size") {
      if (!needValue()) return false;
      if (!ParseSize(value.c_str(), options.Width, options.Height)) {
        error = "bad value for --size: '" + value + "' (WIDTHxHEIGHT, each 1 to 8192)";
        return false;
      }
    } else if (name == "--seed") {
      long v;
      if (!needValue()) return false;
      if (!ParseWhole(value.c_str(), 0, 4294967295L, v)) {
        error = "bad value for --seed: '" + value + "' (a whole number from 0)";
        return false;
      }
      // Seed is 0 by default, so this flag is what tells "--seed 0" from no seed at all.
      options.HasSeed = true;
      options.Seed = static_cast<unsigned long>(v);
    } else if (name == "--surface") {
      if (!needValue()) return false;
      // Only these two words reach Surface, so an empty Surface means the option was not given;
      // the check after the loop relies on that.
      if (value != "root" && value != "overlay") {
        error = "bad value for --surface: '" + value + "' (root or overlay)";
        return false;
      }
      options.Surface = value;
    } else if (name == "--window") {
      // The value is optional, so it comes only after '='; a next word stays the pattern.
      if (hasValue && !ParseSize(value.c_str(), options.WindowWidth, options.WindowHeight)) {
        error = "bad value for --window: '" + value + "' (WIDTHxHEIGHT, each 1 to 8192)";
        return false;
      }
      options.Window = true;
    } else if (name == "--autostart") {
      if (!needValue()) return false;
      if (value != "on" && value != "off") {
        error = "bad value for --autostart: '" + value + "' (on or off)";
        return false;
      }
      // The field has three states: main acts on 0 and 1 and passes over the default -1.
      options.Autostart = value == "on" ? 1 : 0;
    } else {
      error = "unknown option '" + arg + "'";
      return false;
    }
  }
  // Tested after the loop because the two options may come in either order.
  if (options.Window && !options.Surface.empty()) {
    error = "--window and --surface cannot be used together";
    return false;
  }
  options.CommandLine = words;
  return true;
}
