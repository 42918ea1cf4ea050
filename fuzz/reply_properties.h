// The properties of the compositors' IPC replies, shared by the fuzz target and the regression
// test that replays its corpus. The model of JSON here is a recogniser written apart from the
// reader: a loop over an explicit stack, where the reader descends recursively.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "properties.h"
#include "win/wayland/hyprland_windows.h"
#include "win/wayland/json.h"
#include "win/wayland/sway_windows.h"

namespace fuzz {

// Valid and Invalid are verdicts the reader must match. Either needs the whole text to fit the
// grammar too, and then lets the reader take or refuse it.
enum class ModelJson { Valid, Invalid, Either };  // Either: a number strtod finds out of range

// RFC 8259 over bytes, with the reader's one bound: no value nested kMaxDepth containers deep.
inline ModelJson ModelJsonText(std::string_view t) {
  // All the lambdas below share this one cursor. string() and number() move it past what they
  // accept, and after a refusal its position no longer matters, because the caller returns Invalid
  // at once.
  std::size_t i = 0;
  bool either = false;
  auto space = [&] {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  };
  auto digit = [&](std::size_t at) { return at < t.size() && t[at] >= '0' && t[at] <= '9'; };
  auto hex = [&](std::size_t at) { return at < t.size() && std::isxdigit(static_cast<unsigned char>(t[at])); };
  auto code_at = [&](std::size_t at) { return std::strtoul(std::string(t.substr(at, 4)).c_str(), nullptr, 16); };
  // Only the grammar is checked and no text is decoded. Bytes from 0x80 up pass as they are, so
  // malformed UTF-8 does not make the model refuse.
  auto string = [&]() -> bool {  // at '"'
    ++i;
    while (i < t.size()) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      if (c == '"') { ++i; return true; }
      if (c < 0x20) return false;
      if (c != '\\') { ++i; continue; }
      if (++i >= t.size()) return false;
      const char e = t[i++];
      if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) continue;
      if (e != 'u' || !hex(i) || !hex(i + 1) || !hex(i + 2) || !hex(i + 3)) return false;
      const unsigned long code = code_at(i);
      i += 4;
      if (code >= 0xDC00 && code <= 0xDFFF) return false;
      if (code >= 0xD800 && code <= 0xDBFF) {
        if (t.substr(i, 2) != "\\u" || !hex(i + 2) || !hex(i + 3) || !hex(i + 4) || !hex(i + 5)) return false;
        const unsigned long low = code_at(i + 2);
        if (low < 0xDC00 || low > 0xDFFF) return false;
        i += 6;
      }
    }
    return false;
  };
  auto number = [&]() -> bool {
    const std::size_t start = i;
    if (i < t.size() && t[i] == '-') ++i;
    // A leading zero ends the integer part. For 01 the scan stops after the 0, and the 1 left over
    // is refused by the main loop, since it is neither a comma, a closing bracket nor the end of
    // the text.
    if (i < t.size() && t[i] == '0') ++i;
    else if (digit(i)) while (digit(i)) ++i;
    else return false;
    if (i < t.size() && t[i] == '.') {
      if (!digit(++i)) return false;
      while (digit(i)) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      if (!digit(i)) return false;
      while (digit(i)) ++i;
    }
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise count against this number. With 1e400 either becomes true and scanning goes on,
    // because a later grammar error must still give Invalid.
    errno = 0;
    std::strtod(std::string(t.substr(start, i - start)).c_str(), nullptr);
    if (errno == ERANGE) either = true;
    return true;
  };
  // The stack of open containers: '[' or '{'. After a value, what may follow depends on the top.
  std::vector<char> open;
  // What the grammar expects next. Key is wanted only inside an object, AfterValue once a value is
  // complete.
  enum { Value, AfterValue, Key } want = Value;
  space();
  for (;;) {
    if (want == Value) {
      // The test comes before any value, scalars included. With kMaxDepth containers open nothing
      // more may start, yet the innermost may be empty, since its closing bracket is taken below
      // without coming back here.
      if (open.size() >= std::size_t(win::wayland::json::kMaxDepth)) return ModelJson::Invalid;
      if (i >= t.size()) return ModelJson::Invalid;
      const char c = t[i];
      if (c == '[' || c == '{') {
        open.push_back(c);
        ++i;
        space();
        // An empty container is accepted only here, straight after its opening bracket. After a
        // comma the loop wants a Value or a Key, so [1,] and {"a":1,} are refused.
        if (i < t.size() && t[i] == (c == '[' ? ']' : '}')) {
          ++i;
          open.pop_back();
          want = AfterValue;
        } else {
          want = c == '[' ? Value : Key;
        }
        continue;
      }
      bool ok;
      // A word needs no check of what follows it: in truex the x is refused in the AfterValue
      // state.
      if (c == '"') ok = string();
      else if (t.substr(i, 4) == "true" || t.substr(i, 4) == "null") ok = (i += 4, true);
      else if (t.substr(i, 5) == "false") ok = (i += 5, true);
      else ok = number();
      if (!ok) return ModelJson::Invalid;
      want = AfterValue;
    } else if (want == Key) {
      space();
      if (i >= t.size() || t[i] != '"' || !string()) return ModelJson::Invalid;
      space();
      if (i >= t.size() || t[i] != ':') return ModelJson::Invalid;
      ++i;
      space();
      want = Value;
    } else {
      space();
      // The outermost value is complete, and anything but space after it fails the length test
      // below the loop.
      if (open.empty()) break;
      if (i >= t.size()) return ModelJson::Invalid;
      const char close = open.back() == '[' ? ']' : '}';
      if (t[i] == ',') {
        ++i;
        space();
        want = open.back() == '[' ? Value : Key;
      } else if (t[i] == close) {
        ++i;
        // The state stays AfterValue, because the container just closed is itself a value in the
        // one around it.
        open.pop_back();
      } else {
        return ModelJson::Invalid;
      }
    }
  }
  if (i != t.size()) return ModelJson::Invalid;
  return either ? ModelJson::Either : ModelJson::Valid;
}

// A value as canonical JSON text: what reads back to the same value.
inline std::string WriteJson(const win::wayland::json::Value& v) {
  using Kind = win::wayland::json::Value::Kind;
  auto text = [](const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\u%04x", c);
        out += esc;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out + "\"";
  };
  switch (v.kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return v.boolean ? "true" : "false";
    case Kind::Number: {
      char n[32];
      // Seventeen significant digits are enough for any finite double to read back exactly: 0.1 is
      // written as 0.10000000000000001.
      std::snprintf(n, sizeof n, "%.17g", v.number);
      return n;
    }
    case Kind::String: return text(v.string);
    case Kind::Array: {
      std::string out = "[";
      for (std::size_t k = 0; k < v.items.size(); ++k) out += (k ? "," : "") + WriteJson(v.items[k]);
      return out + "]";
    }
    case Kind::Object: {
      std::string out = "{";
      // Members are written in stored order with repeated names kept, so a change in either shows
      // when two texts are compared.
      for (std::size_t k = 0; k < v.members.size(); ++k) {
        out += (k ? "," : "") + text(v.members[k].name) + ":" + WriteJson(v.members[k].value);
      }
      return out + "}";
    }
  }
  return "";
}

inline bool OneLine(const std::string& why) { return !why.empty() && why.find('\n') == std::string::npos; }

// Returns an empty string when the properties hold, otherwise the account of the first one broken.
inline std::string CheckWindows(const char* what, bool ok, const std::vector<win::wayland::CompositorWindow>& windows,
                                const std::string& why) {
  if (!ok) {
    if (!windows.empty()) return std::string(what) + " failed and still gave windows";
    if (!OneLine(why)) return std::string(what) + " failed without one line saying why: " + Quoted(why);
    return "";
  }
  for (const auto& w : windows) {
    // Equal edges pass, so a window of zero width or height is allowed.
    if (w.rect.right < w.rect.left || w.rect.bottom < w.rect.top) return std::string(what) + " gave an inside-out rectangle";
  }
  return "";
}

// Input: a JSON text, read as JSON and as sway's tree; and, cut at the first 0xFF byte, the
// clients and monitors replies of Hyprland.
inline std::string CheckCompositorReplies(std::string_view data) {
  std::string why;
  const auto value = win::wayland::json::Parse(data, why);
  const ModelJson model = ModelJsonText(data);
  // Invalid is still binding for a text with an out-of-range number, as Either is given only when
  // the rest is well formed.
  if (model != ModelJson::Either && value.has_value() != (model == ModelJson::Valid)) {
    return std::string("the reader ") + (value ? "took" : "refused") + " what the model " +
           (value ? "refuses" : "takes") + (value ? "" : ": " + why);
  }
  if (!value && !OneLine(why)) return "a refusal without one line saying why: " + Quoted(why);
  if (value) {
    const std::string written = WriteJson(*value);
    std::string again_why;
    const auto again = win::wayland::json::Parse(written, again_why);
    if (!again) return "the written form of a value does not read back: " + again_why;
    // Values are compared through their written text, which covers the whole tree in one string
    // comparison.
    if (WriteJson(*again) != written) return "the written form of a value reads back as another value";
  }
  std::vector<win::wayland::CompositorWindow> windows;
  const bool sway_ok = win::wayland::SwayWindowsFromTree(data, windows, why);
  if (std::string f = CheckWindows("sway's tree", sway_ok, windows, why); !f.empty()) return f;
  const std::vector<std::string> replies = SplitFields(data, 2);
  // The vector still holds sway's windows here, so a failing Hyprland read has to leave it empty
  // or CheckWindows reports it.
  const bool hypr_ok = win::wayland::HyprlandWindowsFrom(replies[0], replies[1], windows, why);
  return CheckWindows("Hyprland's replies", hypr_ok, windows, why);
}

}  // namespace fuzz
