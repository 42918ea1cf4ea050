// Profile text: finding sections and keys, and laying writes into the bytes.
#include "win/profile/profile_text.h"

#include "win/text.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace win::profile {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A hash of a name that ignores ASCII case, never 0, so that a search of a large section
// compares one number per line before it compares a name.
std::uint32_t NameHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(AsciiToLower(c))) * 16777619u;
  return h | 1u;
}

std::size_t BomSize(std::string_view text) {
  return text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
}

// Where the line that starts at `at` ends, and where its content does.
void Bounds(std::string_view text, std::size_t at, Line& line) {
  line.begin = at;
  const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
  const std::size_t newline =
      found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
  line.end = found ? newline + 1 : text.size();
  line.contentEnd = newline;
  // Only CRLF ends a line: a CR without its LF is data, or a write would take a last line
  // "k=v\r" for ended and run its own line into it.
  if (found && line.contentEnd > at && text[line.contentEnd - 1] == '\r') --line.contentEnd;
}

void Classify(Line& line, std::string_view content) {
  const std::string_view s = TrimLeft(content);
  if (s.empty() || s.front() == ';') return;
  if (s.front() == '[') {
    const std::string_view rest = s.substr(1);
    line.kind = LineKind::Section;
    line.name = Trim(rest.substr(0, rest.find(']')));
    return;
  }
  const std::size_t equals = s.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view name = Trim(s.substr(0, equals));
  if (name.empty()) return;
  line.kind = LineKind::Key;
  line.name = name;
  line.value = Trim(s.substr(equals + 1));
}

Line ParseLine(std::string_view text, std::size_t at) {
  Line line;
  Bounds(text, at, line);
  Classify(line, text.substr(at, line.contentEnd - at));
  return line;
}

// Whether the line is a section header; cheaper than parsing it, for the lines a search skips.
bool StartsSection(std::string_view text, const Line& line) {
  for (std::size_t i = line.begin; i < line.contentEnd; ++i) {
    if (!IsBlank(text[i])) return text[i] == '[';
  }
  return false;
}

std::optional<Section> FindSection(std::string_view text, std::string_view name) {
  std::size_t at = BomSize(text);
  while (at < text.size()) {
    Line line;
    Bounds(text, at, line);
    at = line.end;
    if (!StartsSection(text, line)) continue;
    Classify(line, text.substr(line.begin, line.contentEnd - line.begin));
    if (!EqualsIgnoringAsciiCase(line.name, name)) continue;
    Section section;
    section.header = line;
    // Where the section ends and how many lines it has first, so that a section of millions
    // of lines is parsed into storage made once.
    std::size_t count = 0;
    for (std::size_t next = at; next < text.size(); ++count) {
      Line bounds;
      Bounds(text, next, bounds);
      if (StartsSection(text, bounds)) break;
      next = bounds.end;
    }
    section.body.reserve(count);
    section.names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const Line next = ParseLine(text, at);
      section.body.push_back(next);
      section.names.push_back(next.kind == LineKind::Key ? NameHash(next.name) : 0);
      at = next.end;
    }
    section.end = at;
    return section;
  }
  return std::nullopt;
}

// The line ending new lines get: the text's own, LF when it has none yet.
std::string_view LineEnding(std::string_view text) {
  const std::size_t first = BomSize(text);
  const std::size_t newline = text.find('\n', first);
  if (newline == std::string_view::npos) return "\n";
  return newline > first && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

// What goes before a new section at the end of the text: an ending for a last line without
// one, and a blank line after a last line that is not blank.
void AppendBeforeSection(std::string& out, std::string_view eol) {
  const std::size_t bom = BomSize(out);
  if (out.size() <= bom) return;
  const bool ended = out.back() == '\n';
  const std::size_t contentEnd = ended ? out.size() - 1 : out.size();
  const std::size_t previous =
      contentEnd == 0 ? std::string::npos : out.rfind('\n', contentEnd - 1);
  const std::size_t start = previous == std::string::npos ? bom : previous + 1;
  const bool blank = Trim(std::string_view(out).substr(start, contentEnd - start)).empty();
  if (!ended) out += eol;
  if (!blank) out += eol;
}

}  // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimLeft(s);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::size_t> Section::Key(std::string_view name) const {
  const std::uint32_t hash = NameHash(name);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == hash && EqualsIgnoringAsciiCase(body[i].name, name)) return i;
  }
  return std::nullopt;
}

const Line& Section::LastKey() const {
  for (std::size_t i = body.size(); i > 0; --i) {
    if (body[i - 1].kind == LineKind::Key) return body[i - 1];
  }
  return header;
}

Document::Document(std::string text) : text_(std::move(text)) {}

const std::optional<Section>& Document::SectionOf(std::string_view name) {
  for (const auto& [known, section] : sections_) {
    if (EqualsIgnoringAsciiCase(known, name)) return section;
  }
  sections_.emplace_back(std::string(name), FindSection(text_, name));
  return sections_.back().second;
}

Document::Pending* Document::FindPending(std::string_view name) {
  for (Pending& pending : pending_) {
    if (EqualsIgnoringAsciiCase(pending.name, name)) return &pending;
  }
  return nullptr;
}

std::optional<std::string> Document::Value(std::string_view section, std::string_view key) {
  const Pending* pending = FindPending(section);
  if (pending) {
    for (const Added& added : pending->added) {
      if (EqualsIgnoringAsciiCase(added.key, key)) return std::string(Trim(added.value));
    }
  }
  const std::optional<Section>& found = pending ? *pending->existing : SectionOf(section);
  if (!found) return std::nullopt;
  const std::optional<std::size_t> index = found->Key(key);
  if (!index) return std::nullopt;
  if (pending) {
    const auto replaced = pending->replaced.find(*index);
    if (replaced != pending->replaced.end()) return std::string(Trim(replaced->second));
  }
  return std::string(found->body[*index].value);
}

bool Document::Set(std::string_view section, std::string_view key, std::string_view value) {
  Pending* pending = FindPending(section);
  if (!pending) {
    pending_.push_back(Pending{std::string(section), &SectionOf(section), {}, {}});
    pending = &pending_.back();
  }
  for (Added& added : pending->added) {
    if (!EqualsIgnoringAsciiCase(added.key, key)) continue;
    if (Trim(added.value) == Trim(value)) return false;
    added.value = value;
    return true;
  }
  if (const std::optional<Section>& found = *pending->existing) {
    if (const std::optional<std::size_t> index = found->Key(key)) {
      const auto replaced = pending->replaced.find(*index);
      const std::string_view now = replaced != pending->replaced.end()
                                       ? Trim(replaced->second)
                                       : found->body[*index].value;
      if (now == Trim(value)) return false;
      pending->replaced[*index] = value;
      return true;
    }
  }
  pending->added.push_back(Added{std::string(key), std::string(value)});
  return true;
}

bool Document::RemoveKey(std::string_view section, std::string_view key) {
  LayDown();
  const std::optional<Section>& found = SectionOf(section);
  if (!found) return false;
  const std::optional<std::size_t> index = found->Key(key);
  if (!index) return false;
  const Line& line = found->body[*index];
  text_.erase(line.begin, line.end - line.begin);
  sections_.clear();
  return true;
}

bool Document::RemoveSection(std::string_view section) {
  LayDown();
  const std::optional<Section>& found = SectionOf(section);
  if (!found) return false;
  text_.erase(found->header.begin, found->end - found->header.begin);
  sections_.clear();
  return true;
}

const std::string& Document::Bytes() {
  LayDown();
  return text_;
}

void Document::LayDown() {
  if (pending_.empty()) return;
  text_ = Render();
  pending_.clear();
  sections_.clear();
}

std::string Document::Render() const {
  const std::string_view text = text_;
  const std::string_view eol = LineEnding(text);
  // Changes inside the text, by where they start: a replaced value, or new keys after the
  // last key of their section.
  struct Change {
    std::size_t begin, end;
    std::string text;
  };
  std::vector<Change> changes;
  std::size_t extra = 0;
  for (const Pending& pending : pending_) {
    if (!*pending.existing) continue;
    const Section& section = **pending.existing;
    for (const auto& [index, value] : pending.replaced) {
      const Line& line = section.body[index];
      // The file's spelling of the key and its indent stay; the rest of the line is ours.
      const std::size_t name = static_cast<std::size_t>(line.name.data() - text.data());
      std::string replacement(line.name);
      replacement.append("=").append(value);
      changes.push_back({name, line.contentEnd, std::move(replacement)});
    }
    if (pending.added.empty()) continue;
    const Line& after = section.LastKey();
    std::string inserted;
    if (!after.HasEnding()) inserted += eol;
    for (const Added& added : pending.added) {
      inserted.append(added.key).append("=").append(added.value).append(eol);
    }
    changes.push_back({after.end, after.end, std::move(inserted)});
  }
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
    return std::tie(a.begin, a.end) < std::tie(b.begin, b.end);
  });
  for (const Change& change : changes) extra += change.text.size();

  std::string out;
  out.reserve(text.size() + extra + 256);
  std::size_t at = 0;
  for (const Change& change : changes) {
    out.append(text, at, change.begin - at);
    out.append(change.text);
    at = change.end;
  }
  out.append(text, at);

  for (const Pending& pending : pending_) {
    if (*pending.existing) continue;
    AppendBeforeSection(out, eol);
    out.append("[").append(pending.name).append("]").append(eol);
    for (const Added& added : pending.added) {
      out.append(added.key).append("=").append(added.value).append(eol);
    }
  }
  return out;
}

}  // namespace win::profile
