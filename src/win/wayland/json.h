// A small JSON reader for the compositors' IPC replies. It takes untrusted text: nesting is
// bounded, nothing throws out of it, and malformed input gives no value and one line saying
// why, never a crash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win::wayland::json {

// Deeper than any compositor's tree and shallow enough for the recursion on any stack.
inline constexpr int kMaxDepth = 128;

struct Member;

struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Value> items;                            // Array
  std::vector<Member> members;  // Object, in the text's order

  bool IsNull() const { return kind == Kind::Null; }
  bool IsArray() const { return kind == Kind::Array; }
  bool IsObject() const { return kind == Kind::Object; }
  bool IsString() const { return kind == Kind::String; }
  bool IsNumber() const { return kind == Kind::Number; }
  bool IsBool() const { return kind == Kind::Bool; }

  // The member `key` of an object (the first, if repeated); null when absent or no object.
  const Value* Find(std::string_view key) const;
  // Shorthands that read a member of the given kind, or give the fallback.
  std::optional<std::int64_t> Int(std::string_view key) const;
  bool Bool(std::string_view key, bool fallback) const;
  std::string_view String(std::string_view key) const;
  // An integral number within int64's range; nullopt for a fraction, NaN or out of range.
  std::optional<std::int64_t> AsInt() const;
};

struct Member {
  std::string name;
  Value value;
};

// The document `text` (one value, surrounding white space allowed), or nullopt with `why`.
std::optional<Value> Parse(std::string_view text, std::string& why);

}  // namespace win::wayland::json
