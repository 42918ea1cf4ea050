// The settings file under kill -9. A writer process runs the program's start-up on the headless
// desktop and then its shut-down over and over with new values, telling the parent each round's
// values before it writes them; the parent kills it with SIGKILL at a random moment and checks
// that the file is, byte for byte, one of the files the writes could have left whole: the file
// before the run, or the file after one of the announced shut-downs (a shut-down is one write
// of the file, so no file between two of its keys may ever be seen). Every fourth run starts
// with no settings folder at all, so that kills also land in the first write, which makes the
// folder and the file: there, no file at all is the only other whole state.
//
//   fm_killtest [--runs N] [--rounds N] [--seed N] [--folder DIR]
//   fm_killtest --writer RUN ROUNDS        (the child; XDG_CONFIG_HOME names its folder)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "resources/resources.h"
#include "settings/settings.h"
#include "shell/mainwnd.h"
#include "shell/patterns.h"
#include "win/headless/headless.h"
#include "win/win.h"

namespace {

constexpr int kKeyCount = 1 + CustomColorCount;  // Pattern, then the colours, in shut-down order

std::string KeyName(int index) {
  if (index == 0) return "Pattern";
  char key[24];
  std::snprintf(key, sizeof key, "CustomColor%02d", index - 1);
  return key;
}

std::string ColorText(COLORREF c) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d %03d %03d", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

// A colour that names its run, round and index, so that no two writes give the same text.
COLORREF RoundColor(int run, int round, int index) {
  std::uint32_t h = static_cast<std::uint32_t>(run) * 2654435761u ^
                    static_cast<std::uint32_t>(round) * 40503u ^
                    static_cast<std::uint32_t>(index) * 2246822519u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return h & 0xFFFFFF;
}

// --- The writer -------------------------------------------------------------------------

void Announce(const std::string& line) {
  // One write of less than PIPE_BUF bytes reaches a pipe whole or not at all.
  if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::_Exit(3);
  }
}

int RunWriter(int run, int rounds) {
  win::headless::Install();
  SetProgramResources(&ProgramResourceTable);
  RegisterMainClass(GetProgramInstance());
  if (!InstanceStartup(GetProgramInstance(), "")) return 2;
  for (int round = 0; round < rounds; ++round) {
    SelectPattern(ToShort(round % 5));
    std::string line = "round " + std::to_string(CurrentPattern);
    for (int i = 0; i < CustomColorCount; ++i) {
      CustomColors[i] = RoundColor(run, round, i);
      line += " " + std::to_string(CustomColors[i]);
    }
    Announce(line + "\n");
    // Windows ending the session: the main window runs the shut-down, as on SIGTERM.
    SendMessage(MainWindow, WM_ENDSESSION, TRUE, 0);
  }
  Announce("done\n");
  return 0;
}

// --- The parent ---------------------------------------------------------------------------

// The file's exact bytes follow from the values: the profile services change only a key's own
// line. A file of the harness's own keeps its lines around the keys; a file the writer made
// from nothing holds the keys alone, in the order of the shut-down.
struct FileModel {
  bool fresh = false;
  std::string values[kKeyCount];

  std::string Render() const {
    const char* eol = fresh ? "\n" : "\r\n";
    std::string text = fresh ? "[Fennimo]\n" : "; written by fm_killtest\r\n[Fennimo]\r\n";
    for (int i = 0; i < kKeyCount; ++i) text += KeyName(i) + "=" + values[i] + eol;
    if (!fresh) text += "\r\n[Block]\r\nBlockLines=3\r\nBallColor=001 002 003\r\n";
    return text;
  }
};

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(missing)";
  char chunk[4096];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
  ::close(fd);
  return bytes;
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror(path.c_str());
    std::exit(2);
  }
  ::close(fd);
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

struct Child {
  pid_t pid = -1;
  int journal = -1;  // the read end of the writer's standard output
};

Child StartWriter(const char* self, int run, int rounds) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    const std::string runText = std::to_string(run), roundsText = std::to_string(rounds);
    ::execl(self, self, "--writer", runText.c_str(), roundsText.c_str(), nullptr);
    std::_Exit(127);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

std::string ReadJournal(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, got);
  ::close(fd);
  return text;
}

struct Round {
  std::string values[kKeyCount];
};

std::vector<Round> ParseJournal(const std::string& journal, bool& done) {
  std::vector<Round> rounds;
  std::istringstream in(journal);
  std::string word;
  done = false;
  while (in >> word) {
    if (word == "done") {
      done = true;
      break;
    }
    Round round;
    in >> round.values[0];
    for (int i = 1; i < kKeyCount; ++i) {
      unsigned long color = 0;
      in >> color;
      round.values[i] = ColorText(static_cast<COLORREF>(color));
    }
    rounds.push_back(round);
  }
  return rounds;
}

void SleepMicroseconds(long us) {
  timespec t{us / 1000000, (us % 1000000) * 1000};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

struct Options {
  int runs = 1000;
  int rounds = 4;
  unsigned seed = std::random_device{}();
  std::string folder;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--runs") o.runs = std::atoi(argv[i + 1]);
    else if (name == "--rounds") o.rounds = std::atoi(argv[i + 1]);
    else if (name == "--seed") o.seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    else if (name == "--folder") o.folder = argv[i + 1];
    else return false;
  }
  return argc % 2 == 1 && o.runs > 0 && o.rounds > 0;
}

int RunParent(const char* self, const Options& o) {
  std::string root = o.folder;
  if (root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    root = std::string(tmp && *tmp ? tmp : "/tmp") + "/fennimaw-killtest-XXXXXX";
    if (!::mkdtemp(root.data())) {
      std::perror("mkdtemp");
      return 2;
    }
  }
  ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  const std::string folder = root + "/fennimaw";
  const std::string file = folder + "/" + SettingsFile;
  ::mkdir(folder.c_str(), 0700);
  for (const std::string& name : FolderNames(folder)) ::unlink((folder + "/" + name).c_str());

  FileModel model;
  model.values[0] = "0";
  for (int i = 1; i < kKeyCount; ++i) model.values[i] = ColorText(RoundColor(-1, 0, i));
  WriteWhole(file, model.Render());
  const std::string lockName = std::string(".") + SettingsFile + ".lock";

  std::printf("killtest: folder %s, seed %u, %d runs of up to %d shut-downs\n", root.c_str(),
              o.seed, o.runs, o.rounds);

  // How long a writer takes when nobody stops it: the kills are spread over that time.
  const auto t0 = std::chrono::steady_clock::now();
  Child calibration = StartWriter(self, 0, o.rounds);
  int status = 0;
  ::waitpid(calibration.pid, &status, 0);
  const long fullUs = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - t0).count();
  bool done = false;
  for (const Round& r : ParseJournal(ReadJournal(calibration.journal), done)) {
    for (int i = 0; i < kKeyCount; ++i) model.values[i] = r.values[i];
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !done || ReadWhole(file) != model.Render()) {
    std::printf("killtest: the writer run without a kill did not leave the expected file\n");
    return 1;
  }
  std::printf("killtest: a whole writer run takes %ld us\n", fullUs);

  // The kills are spread over the time a writer takes, which the machine's load changes:
  // the window shrinks when a writer got to its end first and grows when it did not.
  std::mt19937 random(o.seed);
  double windowUs = static_cast<double>(fullUs);
  int kills = 0, broken = 0, finished = 0, beforeAnyWrite = 0, betweenShutDowns = 0;
  int freshRuns = 0, freshNoFile = 0, freshCreated = 0, freshTemporaryOnly = 0;
  std::set<std::string> stale;  // names of the temporaries seen after a kill
  std::size_t mostAtOnce = 0;   // the most stray files the folder held at one time
  for (int run = 1; run <= o.runs; ++run) {
    const bool fresh = run % 4 == 0;
    if (fresh) {
      for (const std::string& name : FolderNames(folder)) ::unlink((folder + "/" + name).c_str());
      ::rmdir(folder.c_str());
      ++freshRuns;
    } else if (ReadWhole(file) != model.Render()) {
      ::mkdir(folder.c_str(), 0700);
      WriteWhole(file, model.Render());  // after a fresh run, the harness's own file again
    }
    Child child = StartWriter(self, run, o.rounds);
    SleepMicroseconds(std::uniform_int_distribution<long>(0, static_cast<long>(windowUs))(random));
    ::kill(child.pid, SIGKILL);
    ++kills;
    ::waitpid(child.pid, &status, 0);
    const std::vector<Round> rounds = ParseJournal(ReadJournal(child.journal), done);
    if (WIFEXITED(status)) ++finished;
    windowUs = std::max(1000.0, windowUs * (WIFEXITED(status) ? 0.9 : 1.02));

    // Every file the run could have left: the one before it, or one after a whole shut-down.
    FileModel start = model;
    start.fresh = fresh;
    std::vector<std::string> candidates = {fresh ? "(missing)" : model.Render()};
    std::vector<FileModel> states = {start};
    for (const Round& r : rounds) {
      FileModel next = states.back();
      for (int i = 0; i < kKeyCount; ++i) next.values[i] = r.values[i];
      states.push_back(next);
      candidates.push_back(next.Render());
    }
    const std::string actual = ReadWhole(file);
    // A shut-down that writes what the file already holds changes nothing, so neighbouring
    // candidates can be equal; the first of them counts.
    int match = -1;
    for (int i = 0; i < static_cast<int>(candidates.size()) && match < 0; ++i) {
      if (candidates[i] == actual) match = i;
    }
    if (match < 0) {
      ++broken;
      std::printf("killtest: run %d%s: the file is none of the %zu whole files it could be:\n%s\n",
                  run, fresh ? " (from no file)" : "", candidates.size(), actual.c_str());
      if (broken >= 5) break;
      continue;  // the model keeps the last good state; the next run's check will show more
    }
    if (!fresh) {
      model = states[match];
      if (match == 0) ++beforeAnyWrite;
      else ++betweenShutDowns;
    } else if (match == 0) {
      ++freshNoFile;
    } else {
      ++freshCreated;
    }

    std::size_t strays = 0;
    for (const std::string& name : FolderNames(folder)) {
      if (name == SettingsFile || name == lockName) continue;
      ++strays;
      stale.insert(name);
      if (fresh && match == 0) ++freshTemporaryOnly;
    }
    mostAtOnce = std::max(mostAtOnce, strays);
  }

  std::printf("killtest: %d runs from no file: the kill left no file in %d (a temporary of the "
              "first write in %d), the file of a whole shut-down in %d\n",
              freshRuns, freshNoFile, freshTemporaryOnly, freshCreated);
  std::printf("killtest: %d kills, %d files checked: %d broken; in runs from the harness's file "
              "the file was the one before any write in %d, the one after a whole shut-down in "
              "%d; %d writers had finished\n",
              kills, beforeAnyWrite + betweenShutDowns + freshNoFile + freshCreated + broken,
              broken, beforeAnyWrite, betweenShutDowns, finished);
  std::printf("killtest: %zu temporary files left behind by killed writes", stale.size());
  if (!stale.empty()) {
    std::printf(" (e.g. %s); at most %zu at one time", stale.begin()->c_str(), mostAtOnce);
  }
  std::printf("\n");
  if (o.folder.empty()) {
    for (const std::string& name : FolderNames(folder)) ::unlink((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
    ::rmdir(root.c_str());
  }
  if (broken > 0) return 1;
  // A killed write may leave its temporary until the next write removes it; more than one at
  // a time means leftovers pile up in the user's settings folder. The lock file stays.
  return mostAtOnce <= 1 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 4 && std::strcmp(argv[1], "--writer") == 0) {
    return RunWriter(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: fm_killtest [--runs N] [--rounds N] [--seed N] [--folder DIR]\n");
    return 2;
  }
  return RunParent(argv[0], options);
}
