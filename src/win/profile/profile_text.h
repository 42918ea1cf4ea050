// The text of a profile file and the edits the profile services make to it, apart from any
// file: what a read finds and what bytes a batch of writes leaves.
//
// How a text reads (Windows' rules where it has them, ours where it has none):
// - Lines end with LF or CRLF; a last line may have no ending. A UTF-8 BOM before the first
//   line belongs to no line. Any other bytes are data: NULs and invalid UTF-8 never stop a read.
// - A line whose first non-blank is '[' starts a section, named by what follows up to ']' (or
//   the end of the line); a line whose first non-blank is ';' is a comment; any other line with
//   an '=' is a key; lines without one, and keys before the first section, belong to no key.
// - Names compare without regard to ASCII case; blanks around names and values do not count.
// - The first section of a name is the section: later ones of the same name are never read or
//   written. Within it, the first key of a name is the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win::profile {

bool IsBlank(char c);  // blank around names and values: space, tab, VT, FF, CR
std::string_view TrimLeft(std::string_view s);
std::string_view Trim(std::string_view s);

enum class LineKind { Other, Section, Key };

struct Line {
  std::size_t begin = 0;       // first byte of the line
  std::size_t contentEnd = 0;  // where its line ending starts
  std::size_t end = 0;         // one past its line ending
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, without blanks
  std::string_view value;  // a key's value, without blanks

  bool HasEnding() const { return end != contentEnd; }
};

// The first section of a name: its header and its lines up to the next section.
struct Section {
  Line header;
  std::vector<Line> body;
  std::vector<std::uint32_t> names;  // per body line: its key name's hash, 0 for no key
  std::size_t end = 0;  // where the next section, or the text, begins

  std::optional<std::size_t> Key(std::string_view name) const;  // the first key of the name
  const Line& LastKey() const;  // its last key line, or the header when it has none
};

// A file's text with writes laid over it. Writes that set values are kept beside the text and
// laid into it in one pass when the bytes are asked for, so a batch of them costs one copy of
// the text however large it is; the bytes are those the same writes made one by one would
// leave. Only the sections asked for are parsed.
class Document {
 public:
  explicit Document(std::string text = {});
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The key's value as written, without blanks around it; nothing when it is missing.
  std::optional<std::string> Value(std::string_view section, std::string_view key);

  // The writes; each returns whether it changed the text. Names come without blanks.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool RemoveKey(std::string_view section, std::string_view key);
  bool RemoveSection(std::string_view section);

  const std::string& Bytes();

 private:
  struct Added {
    std::string key;
    std::string value;
  };
  // A section that writes have gone to: one of the text, or a new one.
  struct Pending {
    std::string name;
    const std::optional<Section>* existing;
    std::map<std::size_t, std::string> replaced;  // body line -> its key's new value
    std::vector<Added> added;                     // new keys, in the order written
  };

  const std::optional<Section>& SectionOf(std::string_view name);
  Pending* FindPending(std::string_view name);
  void LayDown();
  std::string Render() const;

  std::string text_;
  std::deque<std::pair<std::string, std::optional<Section>>> sections_;  // parsed so far
  std::vector<Pending> pending_;  // in the order first written
};

}  // namespace win::profile
