// Text helpers the layer and the program share. Names (window classes, resources, colour
// names, profile keys) compare without regard to ASCII case, and never by the locale: the
// locale a toolkit sets must not change which name is which.
#pragma once

#include <string_view>

constexpr char AsciiToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
  return true;
}
