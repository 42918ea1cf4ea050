// Recursive descent over the grammar of RFC 8259, strict: no trailing commas, no comments, no
// leading zeros, no control characters in strings, \u escapes joined into UTF-8.
#include "win/wayland/json.h"

#include <charconv>
#include <cmath>

namespace win::wayland::json {
namespace {

// A single cursor, pos_, passes over the text once. ParseValue and the methods it picks start on
// their construct's first byte and on success leave the cursor just past its last. A false goes
// straight up through the callers, and Document drops the half-filled value.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<Value> Document(std::string& why) {
    Value value;
    SkipSpace();
    if (ParseValue(value, 0)) {
      SkipSpace();
      if (pos_ == text_.size()) return value;
      Fail("text after the value");
    }
    why = "malformed JSON at byte " + std::to_string(error_pos_) + ": " + error_;
    return std::nullopt;
  }

 private:
  // Keeps the first message and the cursor's place at that moment. It returns false so that a
  // failing branch can end in one return statement.
  bool Fail(const char* what) {
    if (error_.empty()) {
      error_ = what;
      error_pos_ = pos_;
    }
    return false;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // At the end this gives a NUL, which matches no token, so callers can compare without a bounds
  // check. A real NUL byte in the text looks the same, which is why ParseValue asks AtEnd as well.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++pos_;
  }
  bool Literal(std::string_view word) {
    // substr shortens itself near the end, so "tru" simply compares unequal. The cursor has not
    // moved by then, and the error names the literal's first byte.
    if (text_.substr(pos_, word.size()) != word) return Fail("unknown literal");
    pos_ += word.size();
    return true;
  }

  bool ParseValue(Value& out, int depth) {
    // The outermost value has depth 0, so 128 nested arrays reach depth 127 and pass if the
    // innermost is empty; a value inside that one would have depth 128 and fails.
    if (depth >= kMaxDepth) return Fail("nested too deeply");
    switch (Peek()) {
      case '{': return ParseObject(out, depth);
      case '[': return ParseArray(out, depth);
      case '"': out.kind = Value::Kind::String; return ParseString(out.string);
      case 't': out.kind = Value::Kind::Bool; out.boolean = true; return Literal("true");
      case 'f': out.kind = Value::Kind::Bool; out.boolean = false; return Literal("false");
      case 'n': out.kind = Value::Kind::Null; return Literal("null");
      case '\0':
        if (AtEnd()) return Fail("unexpected end");
        return Fail("unexpected character");
      default: return ParseNumber(out);
    }
  }

  bool ParseObject(Value& out, int depth) {
    out.kind = Value::Kind::Object;
    ++pos_;  // '{'
    SkipSpace();
    // Only here may the closing brace come without a member before it. After a comma the loop
    // insists on a name, so {"a":1,} is refused.
    if (Peek() == '}') { ++pos_; return true; }
    for (;;) {
      SkipSpace();
      if (Peek() != '"') return Fail("expected a member name");
      std::string key;
      if (!ParseString(key)) return false;
      SkipSpace();
      if (Peek() != ':') return Fail("expected ':'");
      ++pos_;
      SkipSpace();
      Value member;
      if (!ParseValue(member, depth + 1)) return false;
      // A repeated name is stored again, not merged; Find then returns the earliest.
      out.members.push_back(Member{std::move(key), std::move(member)});
      SkipSpace();
      if (Peek() == ',') { ++pos_; continue; }
      if (Peek() == '}') { ++pos_; return true; }
      return Fail("expected ',' or '}'");
    }
  }

  bool ParseArray(Value& out, int depth) {
    out.kind = Value::Kind::Array;
    ++pos_;  // '['
    SkipSpace();
    if (Peek() == ']') { ++pos_; return true; }
    for (;;) {
      SkipSpace();
      Value item;
      if (!ParseValue(item, depth + 1)) return false;
      out.items.push_back(std::move(item));
      SkipSpace();
      if (Peek() == ',') { ++pos_; continue; }
      if (Peek() == ']') { ++pos_; return true; }
      return Fail("expected ',' or ']'");
    }
  }

  // Walks the number by the JSON grammar first and converts it afterwards, because from_chars
  // alone would also take spellings JSON forbids, such as 01 or inf.
  bool ParseNumber(Value& out) {
    const std::size_t start = pos_;
    auto digits = [&] {
      const std::size_t from = pos_;
      while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++pos_;
      return pos_ > from;
    };
    if (Peek() == '-') ++pos_;
    // A leading zero ends the integer part: for 01 the scan stops after the 0, and the caller then
    // refuses the 1 as stray text.
    if (Peek() == '0') {
      ++pos_;
    } else if (!digits()) {
      return Fail("unexpected character");
    }
    if (Peek() == '.') {
      ++pos_;
      if (!digits()) return Fail("expected digits after '.'");
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++pos_;
      if (Peek() == '+' || Peek() == '-') ++pos_;
      if (!digits()) return Fail("expected digits in the exponent");
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    double number = 0;
    const auto [end, ec] = std::from_chars(first, last, number);
    // Out of range is an overflow to infinity or an underflow to zero; both read as no number.
    if (ec != std::errc() || end != last || !std::isfinite(number)) {
      // Goes back so that the error names the number's first byte, not the one after it.
      pos_ = start;
      return Fail("number out of range");
    }
    out.kind = Value::Kind::Number;
    out.number = number;
    return true;
  }

  // Reads exactly four hex digits, highest first, in either case: 00e9 gives 0xE9.
  bool Hex4(std::uint32_t& code) {
    if (text_.size() - pos_ < 4) return Fail("short \\u escape");
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      code <<= 4;
      if (c >= '0' && c <= '9') code |= std::uint32_t(c - '0');
      else if (c >= 'a' && c <= 'f') code |= std::uint32_t(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= std::uint32_t(c - 'A' + 10);
      else return Fail("bad \\u escape");
    }
    return true;
  }

  // Spreads the code over one to four bytes, six bits to each byte after the first. For 0xE9 that
  // is 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0x800) {
      out += char(0xC0 | (code >> 6));
      out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += char(0xE0 | (code >> 12));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    } else {
      out += char(0xF0 | (code >> 18));
      out += char(0x80 | ((code >> 12) & 0x3F));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    }
  }

  bool ParseEscape(std::string& out) {
    if (AtEnd()) return Fail("unterminated string");
    const char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return Fail("bad escape");
    }
    std::uint32_t code = 0;
    if (!Hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return Fail("lone low surrogate");
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (text_.substr(pos_, 2) != "\\u") return Fail("lone high surrogate");
      pos_ += 2;
      if (!Hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return Fail("lone high surrogate");
      // Each half of the pair carries ten bits above the base 0x10000. For D83D DE00 that is
      // 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, code);
    return true;
  }

  bool ParseString(std::string& out) {
    ++pos_;  // '"'
    for (;;) {
      if (AtEnd()) return Fail("unterminated string");
      // Unsigned, because where char is signed the bytes of UTF-8 text from 0x80 up would be
      // negative and fail the control character test below.
      const unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') { ++pos_; return true; }
      if (c < 0x20) return Fail("control character in a string");
      ++pos_;
      if (c == '\\') {
        if (!ParseEscape(out)) return false;
      } else {
        out += char(c);
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
  std::size_t error_pos_ = 0;
};

}  // namespace

// A linear search; the pointer leads into members and holds only while this value lives and its
// members stay unchanged.
const Value* Value::Find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::optional<std::int64_t> Value::AsInt() const {
  // 2^63 is exact in a double; anything at or past it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  // NaN fails the first comparison of number, as it equals nothing, and infinities fail the range.
  // The bounds differ because -2^63 fits in an int64 and 2^63 does not. 1e3 passes as 1000, 1.5
  // does not.
  if (kind != Kind::Number || number != std::trunc(number) || number >= kLimit || number < -kLimit) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(number);
}

std::optional<std::int64_t> Value::Int(std::string_view key) const {
  const Value* v = Find(key);
  return v ? v->AsInt() : std::nullopt;
}

bool Value::Bool(std::string_view key, bool fallback) const {
  const Value* v = Find(key);
  return v && v->kind == Kind::Bool ? v->boolean : fallback;
}

// The view points into the member's own string, so it must not outlive this value. An absent
// member and one of another kind both read as empty.
std::string_view Value::String(std::string_view key) const {
  const Value* v = Find(key);
  return v && v->kind == Kind::String ? std::string_view(v->string) : std::string_view();
}

std::optional<Value> Parse(std::string_view text, std::string& why) {
  try {
    return Parser(text).Document(why);
  } catch (const std::bad_alloc&) {
    why = "JSON reply too large for memory";
    return std::nullopt;
  }
}

}  // namespace win::wayland::json
