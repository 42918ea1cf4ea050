// The XPM 3 reader. It trusts nothing in the array: every count is checked against its bound
// before it is used to index, and no string is read past its terminating NUL.
#include "win/drawing/icon_image.h"

#include "win/text.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace win {
namespace {

constexpr int kMaxSize = 256;
constexpr int kMaxColors = 256;
constexpr int kMaxCharsPerPixel = 2;
// Values and colour lines are short; a longer one is not something the build made.
constexpr std::size_t kMaxLine = 256;

constexpr std::uint32_t kOpaque = 0xFF000000u;

struct NamedColor {
  std::string_view name;
  std::uint32_t argb;
};

// Only the names whose common (X11) meaning is also the 16-colour palette's, so an editor
// shows the same colour the program does.
constexpr std::array<NamedColor, 8> kNamedColors{{
    {"black", 0xFF000000u},
    {"white", 0xFFFFFFFFu},
    {"red", 0xFFFF0000u},
    {"green", 0xFF00FF00u},
    {"blue", 0xFF0000FFu},
    {"yellow", 0xFFFFFF00u},
    {"magenta", 0xFFFF00FFu},
    {"cyan", 0xFF00FFFFu},
}};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The string up to its NUL, or nothing when it is missing or longer than `limit`.
std::optional<std::string_view> bounded_line(const char* s, std::size_t limit) {
  if (s == nullptr) return std::nullopt;
  std::size_t n = 0;
  while (s[n] != '\0') {
    if (++n > limit) return std::nullopt;
  }
  return std::string_view(s, n);
}

// Splits off the next blank-separated word; empty when only blanks remain.
std::string_view next_word(std::string_view& rest) {
  std::size_t i = 0;
  while (i < rest.size() && is_blank(rest[i])) ++i;
  std::size_t j = i;
  while (j < rest.size() && !is_blank(rest[j])) ++j;
  std::string_view word = rest.substr(i, j - i);
  rest.remove_prefix(j);
  return word;
}

std::optional<int> parse_count(std::string_view word) {
  if (word.empty() || word.size() > 5) return std::nullopt;
  int v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiToLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The pixel of a colour line's `c` value; nothing when it is not one this reader knows.
std::optional<std::uint32_t> parse_color(std::string_view text) {
  if (EqualsIgnoringAsciiCase(text, "None")) return 0u;
  if (text.size() == 7 && text[0] == '#') {
    std::uint32_t rgb = 0;
    for (std::size_t i = 1; i < 7; ++i) {
      int d = hex_digit(text[i]);
      if (d < 0) return std::nullopt;
      rgb = (rgb << 4) | static_cast<std::uint32_t>(d);
    }
    return kOpaque | rgb;
  }
  for (const NamedColor& named : kNamedColors)
    if (EqualsIgnoringAsciiCase(text, named.name)) return named.argb;
  return std::nullopt;
}

bool is_key(std::string_view word) {
  return word == "c" || word == "m" || word == "g" || word == "g4" || word == "s";
}

// The `c` value of the keys after a colour line's characters: "c #FF0000 m white" gives
// "#FF0000". Values of other keys are skipped; a value may span several words.
std::optional<std::string_view> color_key_value(std::string_view rest) {
  std::optional<std::string_view> found;
  std::string_view word = next_word(rest);
  if (!is_key(word)) return std::nullopt;
  while (!word.empty()) {
    const bool is_c = (word == "c");
    if (is_c && found) return std::nullopt;
    const char* value_begin = nullptr;
    const char* value_end = nullptr;
    for (word = next_word(rest); !word.empty() && !is_key(word); word = next_word(rest)) {
      if (value_begin == nullptr) value_begin = word.data();
      value_end = word.data() + word.size();
    }
    if (value_begin == nullptr) return std::nullopt;
    if (is_c) {
      found = std::string_view(value_begin, static_cast<std::size_t>(value_end - value_begin));
    }
  }
  return found;
}

struct Header {
  int width = 0, height = 0, colors = 0, cpp = 0;
};

std::optional<Header> parse_header(const char* line) {
  auto text = bounded_line(line, kMaxLine);
  if (!text) return std::nullopt;
  std::string_view rest = *text;
  std::array<int, 6> values{};
  std::size_t count = 0;
  for (std::string_view word = next_word(rest); !word.empty(); word = next_word(rest)) {
    if (count == values.size()) return std::nullopt;
    auto v = parse_count(word);
    if (!v) return std::nullopt;
    values[count++] = *v;
  }
  if (count != 4 && count != 6) return std::nullopt;  // six when a hot spot follows
  Header h{values[0], values[1], values[2], values[3]};
  if (h.width < 1 || h.width > kMaxSize || h.height < 1 || h.height > kMaxSize) return std::nullopt;
  if (h.colors < 1 || h.colors > kMaxColors) return std::nullopt;
  if (h.cpp < 1 || h.cpp > kMaxCharsPerPixel) return std::nullopt;
  return h;
}

// The index of a pixel's characters in the colour lookup: one byte, or two bytes.
std::size_t pixel_key(const char* chars, int cpp) {
  std::size_t key = 0;
  for (int i = 0; i < cpp; ++i) key = (key << 8) | static_cast<unsigned char>(chars[i]);
  return key;
}

bool parse(const char* const* xpm, IconImage& image) {
  if (xpm == nullptr) return false;
  auto header = parse_header(xpm[0]);
  if (!header) return false;
  const auto [width, height, colors, cpp] = *header;

  // Colour index per pixel key; -1 for characters that name no colour.
  std::vector<int> lookup(std::size_t{1} << (8 * cpp), -1);
  std::vector<std::uint32_t> palette;
  palette.reserve(static_cast<std::size_t>(colors));
  for (int i = 0; i < colors; ++i) {
    auto line = bounded_line(xpm[1 + i], kMaxLine);
    if (!line || line->size() <= static_cast<std::size_t>(cpp)) return false;
    const std::size_t key = pixel_key(line->data(), cpp);
    std::string_view rest = line->substr(static_cast<std::size_t>(cpp));
    if (!is_blank(rest.front())) return false;
    auto value = color_key_value(rest);
    if (!value) return false;
    auto argb = parse_color(*value);
    if (!argb || lookup[key] != -1) return false;
    lookup[key] = i;
    palette.push_back(*argb);
  }

  const std::size_t row_length = static_cast<std::size_t>(width) * static_cast<std::size_t>(cpp);
  image.width = width;
  image.height = height;
  image.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    auto row = bounded_line(xpm[1 + colors + y], row_length);
    if (!row || row->size() != row_length) return false;
    for (int x = 0; x < width; ++x) {
      const int index = lookup[pixel_key(row->data() + static_cast<std::size_t>(x * cpp), cpp)];
      if (index < 0) return false;
      image.argb[static_cast<std::size_t>(y * width + x)] =
          palette[static_cast<std::size_t>(index)];
    }
  }
  return true;
}

}  // namespace

bool ParseXpm(const char* const* xpm, IconImage& out) {
  IconImage image;
  const bool ok = parse(xpm, image);
  out = ok ? std::move(image) : IconImage{};
  return ok;
}

}  // namespace win
