// Reading and writing ColorText. A colour read from text is always a plain RGB value: the
// highest byte is 0, and components the text leaves out are 0.

#include "settings/colortext.h"

#include <cstdio>

#include "settings/number.h"

COLORREF ReadColorText(const char* text) {
  int components[3] = {0, 0, 0};
  const char* at = text;
  for (int& component : components) {
    DWORD value = 0;
    at = ScanNumber(at, &value);
    if (!at) break;
    component = static_cast<int>(value & 0xFF);
  }
  return RGB(components[0], components[1], components[2]);
}

void WriteColorText(COLORREF color, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  std::snprintf(buffer, static_cast<size_t>(size), "%03d %03d %03d", GetRValue(color),
                GetGValue(color), GetBValue(color));
}
