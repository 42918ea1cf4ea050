// The JSON reader of the compositors' replies: what it must refuse, and what it must read.
#include "win/wayland/json.h"
#include "win/wayland/hyprland_windows.h"
#include "win/wayland/sway_windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using win::wayland::json::Parse;
using win::wayland::json::Value;

// A row's text is a std::string, not a C string, because one row carries a NUL inside it; the
// reason goes only into the trace of a failed check.
struct Malformed {
  std::string text;
  const char* reason;
};

// Well-formed at any depth, so depth alone can make the reader refuse it: Nested(2) is "[[]]".
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The row with the NUL gives its length, 5 (quote, a, NUL, b, quote), since a conversion from the
// bare literal would stop at the NUL and test an unclosed string instead.
const Malformed kMalformed[] = {
    {"", "nothing at all"},
    {"   ", "white space alone"},
    {"{", "an object never closed"},
    {"[1, 2", "an array never closed"},
    {"[1,]", "a trailing comma in an array"},
    {"{\"a\": 1,}", "a trailing comma in an object"},
    {"{\"a\" 1}", "no colon"},
    {"{a: 1}", "an unquoted name"},
    {"{1: 1}", "a number as a name"},
    {"[1 2]", "no comma"},
    {"\"abc", "a string never closed"},
    {"\"a\\qb\"", "an unknown escape"},
    {"\"\\u12\"", "a short \\u escape"},
    {"\"\\u12G4\"", "a \\u escape with no hex digit"},
    {"\"\\ud800\"", "a lone high surrogate"},
    {"\"\\ud800\\u0041\"", "a high surrogate followed by no low one"},
    {"\"\\udc00\"", "a lone low surrogate"},
    {std::string("\"a\nb\""), "a raw line break in a string"},
    {std::string("\"a\0b\"", 5), "a NUL in a string"},
    {"01", "a leading zero"},
    {"-", "a minus alone"},
    {"1.", "no digits after the point"},
    {".5", "no digits before the point"},
    {"1e", "no exponent digits"},
    {"1e+", "no exponent digits after the sign"},
    {"+1", "a plus sign in front"},
    {"1e999", "a number past a double's range"},
    {"NaN", "NaN"},
    {"Infinity", "infinity"},
    {"tru", "a cut literal"},
    {"nul", "a cut null"},
    {"True", "a capitalised literal"},
    {"[] []", "two values"},
    {"{} x", "text after the value"},
    {"// c\n{}", "a comment"},
    {"\xEF\xBB\xBF{}", "a byte-order mark"},
    {Nested(win::wayland::json::kMaxDepth + 1), "nested past the bound"},
    {Nested(100000), "nested far past the bound (would overflow the stack unbounded)"},
    {std::string(100000, '[') + "1", "deep and never closed"},
};

// The message starts empty for each row, so one left by an earlier row cannot satisfy the check.
// The reason must also fit on one line.
TEST(WaylandJson, MalformedInputGivesNoValueAndOneLine) {
  for (const Malformed& c : kMalformed) {
    SCOPED_TRACE(c.reason);
    std::string why;
    EXPECT_FALSE(Parse(c.text, why).has_value());
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
}

TEST(WaylandJson, MalformedRepliesGiveNoWindowsAndOneLine) {
  // Every cut of a valid tree is malformed, and so is every tree of the wrong shape: the
  // sources give no windows, never a crash or half a list.
  const std::string tree =
      R"({"type":"root","nodes":[{"type":"output","name":"HEADLESS-1","current_workspace":"1",)"
      R"("rect":{"x":0,"y":0,"width":800,"height":600},"nodes":[{"type":"workspace","name":"1",)"
      R"("nodes":[],"floating_nodes":[{"type":"floating_con","id":5,"name":"foot","app_id":"a",)"
      R"("visible":true,"rect":{"x":10,"y":35,"width":100,"height":75},)"
      R"("deco_rect":{"x":10,"y":10,"width":100,"height":25}}]}]}]})";
  // One list serves all the calls below. It holds a window when the first cut is tried, so the
  // check for an empty list there shows that a failure clears what the caller passed in.
  std::vector<win::wayland::CompositorWindow> windows;
  std::string why;
  ASSERT_TRUE(win::wayland::SwayWindowsFromTree(tree, windows, why)) << why;
  ASSERT_EQ(windows.size(), 1u);
  // Starts with the empty text and stops one character short of the whole. The tree's last
  // character closes its outermost object, so no cut can be complete JSON.
  for (std::size_t cut = 0; cut < tree.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(win::wayland::SwayWindowsFromTree(tree.substr(0, cut), windows, why));
    EXPECT_TRUE(windows.empty());
    EXPECT_EQ(why.find('\n'), std::string::npos);
  }
  // These parse as JSON, so the refusal has to come from the reading of the tree. In the last one
  // x and width each fit 32 bits, but the right edge, 2147483000 + 2000 = 2147485000, is past
  // 2147483647.
  const char* wrong_shapes[] = {
      "[]", "{}", "{\"nodes\":{}}", "{\"nodes\":[1]}",
      R"({"nodes":[{"type":"output","nodes":[{"floating_nodes":[{"id":1}]}]}]})",                    // no rect
      R"({"nodes":[{"type":"output","nodes":[{"floating_nodes":[{"id":1,"rect":{"x":"0"}}]}]}]})",  // a string for x
      R"({"nodes":[{"type":"output","nodes":[{"floating_nodes":[{"rect":{"x":0,"y":0,"width":1,"height":1}}]}]}]})",  // no id
      R"({"nodes":[{"type":"output","nodes":[{"floating_nodes":[{"id":1,"rect":{"x":0,"y":0,"width":-5,"height":1}}]}]}]})",
      R"({"nodes":[{"type":"output","nodes":[{"floating_nodes":[{"id":1,"rect":{"x":1e300,"y":0,"width":1,"height":1}}]}]}]})",
      // Past any layout: sums of such coordinates would not fit the rectangle's numbers.
      R"({"nodes":[{"type":"output","nodes":[{"floating_nodes":[{"id":1,"rect":{"x":2147483000,"y":0,"width":2000,"height":1}}]}]}]})",
  };
  for (const char* text : wrong_shapes) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(win::wayland::SwayWindowsFromTree(text, windows, why));
    EXPECT_TRUE(windows.empty());
    EXPECT_FALSE(why.empty());
  }
  // The same idea for the client list: wrong outer type, wrong element, short or missing pairs, a
  // negative height, a fraction, and a right edge past 32 bits.
  const char* wrong_clients[] = {
      "{}", "[1]", R"([{"at":[0],"size":[1,1]}])", R"([{"at":[0,0],"size":[1,-1]}])",
      R"([{"at":[0.5,0],"size":[1,1]}])", R"([{"at":[0,0]}])", R"([{"at":[2147483000,0],"size":[2000,1]}])",
  };
  // A well-formed monitor list, so that what fails in the loop is the client text.
  const std::string monitors = R"([{"x":0,"y":0,"width":10,"height":10,"activeWorkspace":{"id":1}}])";
  for (const char* text : wrong_clients) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(win::wayland::HyprlandWindowsFrom(text, monitors, windows, why));
    EXPECT_TRUE(windows.empty());
  }
  // Now the client list is the harmless part, an empty array, and the monitors are at fault: first
  // an object without most of its fields, then an array cut short.
  EXPECT_FALSE(win::wayland::HyprlandWindowsFrom("[]", R"([{"y":0}])", windows, why));
  EXPECT_FALSE(win::wayland::HyprlandWindowsFrom("[]", "[", windows, why));
}

TEST(WaylandJson, ReadsWhatTheCompositorsWrite) {
  std::string why;
  const auto v = Parse(
      " {\"a\": [1, -2.5e1, 0, true, false, null], \"s\": \"x\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u20ac\\ud83d\\ude00\","
      " \"e\": {}, \"l\": [], \"big\": 9007199254740993, \"a\": 2}\r\n",
      why);
  ASSERT_TRUE(v.has_value()) << why;
  // The name "a" stands twice in the object, first with the array and at the end with 2. Find has
  // to give the first, or the array check fails.
  const Value* a = v->Find("a");
  ASSERT_TRUE(a && a->IsArray());
  ASSERT_EQ(a->items.size(), 6u);
  EXPECT_EQ(a->items[0].AsInt(), 1);
  // An exponent does not make a number fractional: -2.5e1 is the whole number -25, so AsInt takes
  // it too.
  EXPECT_EQ(a->items[1].number, -25.0);
  EXPECT_EQ(a->items[1].AsInt(), -25);
  EXPECT_TRUE(a->items[3].IsBool() && a->items[3].boolean);
  EXPECT_TRUE(a->items[4].IsBool() && !a->items[4].boolean);
  EXPECT_TRUE(a->items[5].IsNull());
  EXPECT_EQ(v->String("s"), "x\"\\/\b\f\n\r\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_TRUE(v->Find("e")->IsObject());
  EXPECT_TRUE(v->Find("l")->IsArray());
  // This is 2^53 + 1, which a double cannot hold exactly; the check asks only that an integer
  // comes back, not which one.
  EXPECT_TRUE(v->Find("big")->AsInt().has_value());
  EXPECT_EQ(v->Find("missing"), nullptr);
  EXPECT_EQ(v->Int("s"), std::nullopt);        // a string is no number
  EXPECT_FALSE(Parse("0.5", why)->AsInt());     // nor is a fraction an integer
  EXPECT_FALSE(Parse("1e19", why)->AsInt());    // nor past int64
  // The bound itself is allowed. Together with the table's row of one level more, this pins the
  // limit from both sides.
  EXPECT_TRUE(Parse(Nested(win::wayland::json::kMaxDepth), why).has_value()) << why;
  EXPECT_TRUE(Parse("\"\xE2\x82\xAC\"", why).has_value());  // UTF-8 as it comes
}

}  // namespace
