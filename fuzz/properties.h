// The properties the fuzz targets check, shared with the regression test that replays the
// committed corpus: each check takes one input and returns "" when every property holds, else
// a one-line account of the first that does not. The models here are written apart from the
// code they check, so that both agreeing means something.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "settings/colortext.h"
#include "settings/number.h"
#include "settings/settings.h"
#include "shell/cmdline.h"
#include "win/profile/profile.h"

namespace fuzz {

// The input cut into `count` fields at the byte 0xFF; the last field takes the rest, 0xFF
// bytes and all, so a file's bytes can be anything.
inline std::vector<std::string> SplitFields(std::string_view data, std::size_t count) {
  std::vector<std::string> fields;
  while (fields.size() + 1 < count) {
    const std::size_t cut = data.find('\xFF');
    if (cut == std::string_view::npos) break;
    fields.emplace_back(data.substr(0, cut));
    data.remove_prefix(cut + 1);
  }
  fields.emplace_back(data);
  fields.resize(count);
  return fields;
}

// What a C string made from these bytes holds: everything before the first NUL.
inline std::string AsCString(std::string_view bytes) {
  return std::string(bytes.substr(0, bytes.find('\0')));
}

// --- The number model -------------------------------------------------------------------
// A decimal number's low bits come from its last digits only: 2^k divides 10^k, so N mod 2^32
// is (N mod 10^32) mod 2^32. This gives the wrapped value without summing in wrapping
// arithmetic, which is how the code under test does it.

struct ModelNumber {
  bool found = false;       // there were digits
  std::size_t end = 0;      // the offset after the digits
  std::uint32_t low32 = 0;  // the signed number wrapped to 32 bits
};

inline ModelNumber ModelScan(std::string_view text, std::size_t at) {
  ModelNumber n;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const std::size_t first = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == first) return n;
  const std::string_view digits = text.substr(first, at - first);
  const std::string_view last = digits.substr(digits.size() > 32 ? digits.size() - 32 : 0);
  unsigned __int128 value = 0;
  for (char c : last) value = value * 10 + static_cast<unsigned>(c - '0');
  std::uint32_t low = static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
  if (negative) low = ~low + 1;
  n.found = true;
  n.end = at;
  n.low32 = low;
  return n;
}

inline std::int16_t ModelShort(std::uint32_t low32) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low32 & 0xFFFF));
}

inline std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

// ParseNumberWord and ScanNumber against the model.
inline std::string CheckNumberWord(std::string_view data) {
  const std::string text = AsCString(data);
  const ModelNumber model = ModelScan(text, 0);
  const SHORT got = ParseNumberWord(text.c_str());
  const SHORT want = model.found ? ModelShort(model.low32) : 0;
  if (got != want) {
    return "ParseNumberWord(" + Quoted(text) + ") gave " + std::to_string(got) + ", the model " +
           std::to_string(want);
  }
  DWORD value = 0xA5A5A5A5;
  const char* end = ScanNumber(text.c_str(), &value);
  if (!model.found) {
    if (end) return "ScanNumber(" + Quoted(text) + ") found digits where there are none";
    return "";
  }
  if (!end || static_cast<std::size_t>(end - text.c_str()) != model.end) {
    return "ScanNumber(" + Quoted(text) + ") stopped at the wrong place";
  }
  if (value != model.low32) {
    return "ScanNumber(" + Quoted(text) + ") gave " + std::to_string(value) + ", the model " +
           std::to_string(model.low32);
  }
  return "";
}

// --- ColorText ----------------------------------------------------------------------------

// "%d %d %d" read as far as it goes; what the text leaves out is 0.
inline COLORREF ModelColor(std::string_view text) {
  std::uint32_t parts[3] = {0, 0, 0};
  std::size_t at = 0;
  for (std::uint32_t& part : parts) {
    const ModelNumber n = ModelScan(text, at);
    if (!n.found) break;
    part = n.low32 & 0xFF;
    at = n.end;
  }
  return parts[0] | parts[1] << 8 | parts[2] << 16;
}

inline bool IsWrittenColorText(std::string_view s) {
  if (s.size() != 11) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool blank = i == 3 || i == 7;
    if (blank ? s[i] != ' ' : (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

// The full written form of a colour, made apart from WriteColorText.
inline std::string ModelColorText(COLORREF color) {
  std::string s;
  for (int shift : {0, 8, 16}) {
    const unsigned part = (color >> shift) & 0xFF;
    if (!s.empty()) s += ' ';
    s += static_cast<char>('0' + part / 100);
    s += static_cast<char>('0' + part / 10 % 10);
    s += static_cast<char>('0' + part % 10);
  }
  return s;
}

// Input: a colour text; its first four bytes also make a colour value and the fifth a buffer
// size for the writer.
inline std::string CheckColorText(std::string_view data) {
  const std::string text = AsCString(data);
  const COLORREF read = ReadColorText(text.c_str());
  if (read != ModelColor(text)) {
    return "ReadColorText(" + Quoted(text) + ") gave " + std::to_string(read) + ", the model " +
           std::to_string(ModelColor(text));
  }
  char written[ColorTextSize];
  WriteColorText(read, written, ColorTextSize);
  if (!IsWrittenColorText(written)) return "WriteColorText gave " + Quoted(written);
  if (ReadColorText(written) != read) {
    return "the text " + Quoted(written) + " written for " + Quoted(text) + " reads back as " +
           std::to_string(ReadColorText(written));
  }

  COLORREF color = 0;
  std::memcpy(&color, data.data(), std::min<std::size_t>(data.size(), sizeof color));
  const int size = data.size() > 4 ? static_cast<unsigned char>(data[4]) % 16 : ColorTextSize;
  const std::string full = ModelColorText(color);
  // A buffer of exactly `size` bytes, so that a write past it is seen.
  std::unique_ptr<char[]> buffer(new char[size > 0 ? size : 1]);
  buffer[0] = 'X';
  WriteColorText(color, size > 0 ? buffer.get() : nullptr, size);
  if (size > 0) {
    const std::string want = full.substr(0, static_cast<std::size_t>(size - 1));
    if (std::string(buffer.get()) != want) {
      return "WriteColorText into " + std::to_string(size) + " bytes gave " +
             Quoted(buffer.get()) + ", not " + Quoted(want);
    }
  }
  if (ReadColorText(full.c_str()) != (color & 0xFFFFFF)) {
    return "the written text " + Quoted(full) + " does not read back";
  }
  return "";
}

// --- The command line ---------------------------------------------------------------------

inline bool SameOptions(const CommandLineOptions& a, const CommandLineOptions& b) {
  return a.Help == b.Help && a.Version == b.Version && a.Snapshot == b.Snapshot &&
         a.Steps == b.Steps && a.Width == b.Width && a.Height == b.Height &&
         a.HasSeed == b.HasSeed && a.Seed == b.Seed && a.Surface == b.Surface &&
         a.Window == b.Window && a.WindowWidth == b.WindowWidth &&
         a.WindowHeight == b.WindowHeight && a.CommandLine == b.CommandLine;
}

inline bool Parse(const std::vector<std::string>& args, CommandLineOptions& options,
                  std::string& error) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& s : copies) argv.push_back(s.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(args.size()), argv.data(), options, error);
}

// Input: the arguments, separated by NUL bytes.
inline std::string CheckCommandLine(std::string_view data) {
  std::vector<std::string> args = {"fennimaw"};
  bool anyDash = false;
  for (std::size_t at = 0; at <= data.size() && args.size() < 64;) {
    std::size_t cut = data.find('\0', at);
    if (cut == std::string_view::npos) cut = data.size();
    args.emplace_back(data.substr(at, cut - at));
    anyDash = anyDash || args.back().starts_with("-");
    at = cut + 1;
  }

  CommandLineOptions options;
  std::string error;
  const bool ok = Parse(args, options, error);
  if (ok != error.empty()) return "the result and the error text disagree: " + Quoted(error);
  if (!ok) return "";

  if (!anyDash) {
    std::string joined;
    for (std::size_t i = 1; i < args.size(); ++i) joined += (i > 1 ? " " : "") + args[i];
    if (options.CommandLine != joined) return "plain words came out as " + Quoted(options.CommandLine);
  }
  if (options.Steps < 0 || options.Steps > 100000000) return "--steps out of range";
  if (options.Width < 1 || options.Width > 8192 || options.Height < 1 || options.Height > 8192) {
    return "--size out of range";
  }
  if (options.Seed > 4294967295UL || (!options.HasSeed && options.Seed != 0)) {
    return "--seed out of range";
  }
  if (!options.Surface.empty() && options.Surface != "root" && options.Surface != "overlay") {
    return "--surface took " + Quoted(options.Surface);
  }
  if (options.WindowWidth < 1 || options.WindowWidth > 8192 || options.WindowHeight < 1 ||
      options.WindowHeight > 8192) {
    return "--window out of range";
  }
  if (options.Window && !options.Surface.empty()) return "--window and --surface both taken";

  // The options written out again, in their own words, parse to the same options.
  std::vector<std::string> again = {"fennimaw", "--steps=" + std::to_string(options.Steps),
                                    "--size=" + std::to_string(options.Width) + "x" +
                                        std::to_string(options.Height)};
  if (options.HasSeed) again.push_back("--seed=" + std::to_string(options.Seed));
  if (!options.Surface.empty()) again.push_back("--surface=" + options.Surface);
  if (options.Window) {
    again.push_back("--window=" + std::to_string(options.WindowWidth) + "x" +
                    std::to_string(options.WindowHeight));
  }
  if (!options.Snapshot.empty()) again.push_back("--snapshot=" + options.Snapshot);
  if (options.Help) again.push_back("--help");
  if (options.Version) again.push_back("--version");
  again.push_back("--");
  if (!options.CommandLine.empty()) again.push_back(options.CommandLine);
  CommandLineOptions reparsed;
  std::string error2;
  if (!Parse(again, reparsed, error2)) return "the options written out fail: " + Quoted(error2);
  if (!SameOptions(options, reparsed)) return "the options written out parse differently";
  return "";
}

// --- The settings file --------------------------------------------------------------------

// A settings folder of the process's own, named by XDG_CONFIG_HOME while it lives.
class ScratchSettings {
 public:
  // Under $TMPDIR when set: on a memory file system each write's fsync costs nothing.
  ScratchSettings() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fennimaw-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    folder_ = root_ + "/fennimaw";
    ::mkdir(folder_.c_str(), 0700);
  }
  ~ScratchSettings() {
    for (const std::string& name : Names()) ::unlink((folder_ + "/" + name).c_str());
    ::rmdir(folder_.c_str());
    ::rmdir(root_.c_str());
  }
  ScratchSettings(const ScratchSettings&) = delete;
  ScratchSettings& operator=(const ScratchSettings&) = delete;

  std::string File() const { return folder_ + "/" + SettingsFile; }

  void Write(std::string_view bytes) const {
    const int fd = ::open(File().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
  }

  std::string Read() const {
    std::string bytes;
    const int fd = ::open(File().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
    ::close(fd);
    return bytes;
  }

  // Every name in the folder but . and ..
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder_.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(dir);
    }
    return names;
  }

 private:
  std::string root_;
  std::string folder_;
};

// The blanks the profile services ignore around names and values.
inline constexpr std::string_view kProfileBlanks = " \t\v\f\r";

inline std::string_view TrimBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kProfileBlanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kProfileBlanks) - first + 1);
}

inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// A key as the file knows it: blanks around the names and their case do not count.
struct KeyName {
  std::string section;
  std::string key;
  bool operator==(const KeyName& o) const {
    return AsciiLower(TrimBlanks(section)) == AsciiLower(TrimBlanks(o.section)) &&
           AsciiLower(TrimBlanks(key)) == AsciiLower(TrimBlanks(o.key));
  }
};

// What a written value reads back as: without the blanks around it and one pair of quotes.
inline std::string ReadBackOf(std::string_view value) {
  value = TrimBlanks(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

// A default no value can equal: values never hold a line break.
inline constexpr const char* kMissing = "\n(missing)";

// A key's raw text, or kMissing. The buffer is a heap block of the exact size, so a write past
// it is seen, and large enough that the value is never cut.
inline std::string RawValue(const KeyName& name, std::size_t fileSize, std::string& failure) {
  const int size = static_cast<int>(fileSize + 16);
  std::unique_ptr<char[]> buffer(new char[size]);
  const int count = GetPrivateProfileString(name.section.c_str(), name.key.c_str(), kMissing,
                                            buffer.get(), size, SettingsFile);
  if (count < 0 || count >= size || std::strlen(buffer.get()) != static_cast<std::size_t>(count)) {
    failure = "GetPrivateProfileString's count " + std::to_string(count) + " is not the length";
  }
  return std::string(buffer.get());
}

inline std::vector<KeyName> ProgramKeys() {
  std::vector<KeyName> keys = {{"Fennimo", "Pattern"}};
  for (int i = 0; i < CustomColorCount; ++i) {
    char key[24];
    std::snprintf(key, sizeof key, "CustomColor%02d", i);
    keys.push_back({"Fennimo", key});
  }
  for (const char* key : {"BeepOnBlock", "BeepOnWall", "BeepOnCursor", "StartPosition",
                          "BallColor", "AtAllClear", "TopSpace", "BlockLines", "BlockColor"}) {
    keys.push_back({"Block", key});
  }
  return keys;
}

// GetPrivateProfileInt's reading of a raw value, modelled: the default for a missing or empty
// value, else the leading number's low 16 bits, sign-extended.
inline UINT ModelProfileInt(const std::string& raw, int def) {
  if (raw == kMissing || raw.empty()) return static_cast<UINT>(def);
  const ModelNumber n = ModelScan(raw, 0);
  // The profile reads no white space but its blanks before a number; the value has none left.
  const std::int16_t value = n.found ? ModelShort(n.low32) : 0;
  return static_cast<UINT>(static_cast<int>(value));
}

// The colour the program reads from a raw value: the value or the default, cut to 29
// characters, as ColorText.
inline COLORREF ModelColorSetting(const std::string& raw, const char* def) {
  const std::string text = raw == kMissing ? std::string(def) : raw;
  return ModelColor(std::string_view(text).substr(0, 29));
}

// The program's own reads agree with the raw values they come from.
inline std::string CheckProgramReads(const std::vector<std::string>& raw) {
  char word[PatternWordSize];
  std::memset(word, 'X', sizeof word);
  ReadPatternSetting(word, sizeof word);
  const std::string pattern = raw[0] == kMissing ? "-1" : raw[0].substr(0, PatternWordSize - 1);
  if (word != pattern) return "ReadPatternSetting gave " + Quoted(word) + ", not " + Quoted(pattern);

  for (COLORREF& color : CustomColors) color = 0xDEADBEEF;
  LoadCustomColors();
  for (int i = 0; i < CustomColorCount; ++i) {
    const COLORREF want = ModelColorSetting(raw[1 + i], "255 255 255");
    if (CustomColors[i] != want) return "CustomColors[" + std::to_string(i) + "] misread";
  }

  std::memset(&BlockSettings, 0x5A, sizeof BlockSettings);
  LoadBlockSettings();
  const std::size_t b = 1 + CustomColorCount;
  auto number = [&](std::size_t i, int def) {
    return static_cast<SHORT>(ModelProfileInt(raw[b + i], def) & 0xFFFF);
  };
  BlockSettingsData want{};
  want.BeepOnBlock = number(0, 0);
  want.BeepOnWall = number(1, 0);
  want.BeepOnCursor = number(2, 0);
  want.StartPosition = number(3, 0);
  want.BallColor = ModelColorSetting(raw[b + 4], "128 128 128");
  want.AtAllClear = number(5, 0);
  want.TopSpace = number(6, 1);
  want.BlockLines = std::max<SHORT>(1, number(7, 10));
  want.BlockColor = ModelColorSetting(raw[b + 8], "192 192 192");
  if (!(BlockSettings == want)) return "LoadBlockSettings misread";
  return "";
}

// Input: section 0xFF key 0xFF value 0xFF, then one byte choosing the write, then the
// settings file's bytes. The file is read through every read the program makes and through
// the fuzzed names; then one key is written, and the written key must read back as written
// while every other key reads as before.
inline std::string CheckSettingsFile(const ScratchSettings& scratch, std::string_view data) {
  const std::vector<std::string> fields = SplitFields(data, 4);
  const KeyName fuzzed{AsCString(fields[0]), AsCString(fields[1])};
  const std::string value = AsCString(fields[2]);
  const unsigned char choice = fields[3].empty() ? 0 : static_cast<unsigned char>(fields[3][0]);
  const std::string_view file = fields[3].empty() ? "" : std::string_view(fields[3]).substr(1);
  scratch.Write(file);

  std::vector<KeyName> keys = ProgramKeys();
  keys.push_back(fuzzed);
  std::string failure;
  auto readAll = [&]() {
    std::vector<std::string> values;
    const std::size_t size = scratch.Read().size();
    for (const KeyName& k : keys) values.push_back(RawValue(k, size, failure));
    return values;
  };
  const std::vector<std::string> before = readAll();
  if (!failure.empty()) return failure;
  if (std::string f = CheckProgramReads(before); !f.empty()) return f;

  // The fuzzed key through the other reads: a number, a short buffer, no names at all.
  const int def = static_cast<int>(static_cast<signed char>(choice)) * 1000;
  const UINT number = GetPrivateProfileInt(fuzzed.section.c_str(), fuzzed.key.c_str(), def,
                                           SettingsFile);
  if (number != ModelProfileInt(before.back(), def)) {
    return "GetPrivateProfileInt gave " + std::to_string(static_cast<int>(number)) + " for " +
           Quoted(before.back());
  }
  const int small = choice % 8;
  std::unique_ptr<char[]> shortBuffer(new char[small > 0 ? small : 1]);
  shortBuffer[0] = 'X';
  const int count = GetPrivateProfileString(fuzzed.section.c_str(), fuzzed.key.c_str(), "dflt",
                                            shortBuffer.get(), small, SettingsFile);
  const std::string full = before.back() == kMissing ? "dflt" : before.back();
  if (small == 0) {
    if (count != 0 || shortBuffer[0] != 'X') return "a size of 0 wrote into the buffer";
  } else if (std::string(shortBuffer.get()) != full.substr(0, small - 1) ||
             count != static_cast<int>(std::strlen(shortBuffer.get()))) {
    return "a buffer of " + std::to_string(small) + " got " + Quoted(shortBuffer.get());
  }
  char nothing[8] = "X";
  GetPrivateProfileString(nullptr, fuzzed.key.c_str(), "d", nothing, sizeof nothing, SettingsFile);
  GetPrivateProfileString(fuzzed.section.c_str(), nullptr, "d", nothing + 2, 6, SettingsFile);
  if (std::strcmp(nothing, "d") != 0 || std::strcmp(nothing + 2, "d") != 0) {
    return "a null name did not give the default";
  }

  // One write: one of the program's keys in its own text form, or the fuzzed key and value.
  const std::string fileBefore = scratch.Read();
  std::uint32_t bits = 0;
  std::memcpy(&bits, value.data(), std::min<std::size_t>(value.size(), sizeof bits));
  KeyName target;
  std::string text;
  bool mustSucceed = true;
  BOOL written = FALSE;
  switch (choice % 4) {
    case 0:
      target = {"Fennimo", "Pattern"};
      text = std::to_string(static_cast<std::int16_t>(bits & 0xFFFF));
      WritePatternSetting(static_cast<SHORT>(bits & 0xFFFF));
      written = TRUE;
      break;
    case 1: {
      target = keys[1 + (choice / 4) % CustomColorCount];
      text = ModelColorText(bits);
      written = WritePrivateProfileString(target.section.c_str(), target.key.c_str(),
                                          text.c_str(), SettingsFile);
      break;
    }
    case 2:
      target = keys[1 + CustomColorCount + (choice / 4) % 9];
      text = std::to_string(static_cast<std::int16_t>(bits & 0xFFFF));
      written = WritePrivateProfileString(target.section.c_str(), target.key.c_str(),
                                          text.c_str(), SettingsFile);
      break;
    default:
      target = fuzzed;
      text = value;
      mustSucceed = false;
      written = WritePrivateProfileString(target.section.c_str(), target.key.c_str(),
                                          text.c_str(), SettingsFile);
      break;
  }
  if (mustSucceed && !written) return "writing " + target.key + " failed";

  const std::vector<std::string> after = readAll();
  if (!failure.empty()) return failure;
  if (!written) {
    if (scratch.Read() != fileBefore) return "a failed write changed the file";
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const bool isTarget = written && keys[i] == target;
    const std::string want = isTarget ? ReadBackOf(text) : before[i];
    if (after[i] != want) {
      return "after writing [" + target.section + "] " + target.key + "=" + Quoted(text) +
             ", [" + keys[i].section + "] " + keys[i].key + " reads " + Quoted(after[i]) +
             ", not " + Quoted(want);
    }
  }
  if (std::string f = CheckProgramReads(after); !f.empty()) return "after the write: " + f;
  // The file and its writers' lock file, nothing else (no temporary left behind).
  std::vector<std::string> names = scratch.Names();
  std::erase(names, "." + std::string(SettingsFile) + ".lock");
  if (names.size() != 1 || names[0] != SettingsFile) {
    return "the write left " + std::to_string(names.size()) + " files besides its lock in the folder";
  }
  return "";
}

}  // namespace fuzz
