// ColorText, the text form of a colour in the settings file: red, green and blue as decimal
// numbers separated by blanks. Reading keeps the low 8 bits of each; writing gives three groups
// of three digits.
#pragma once

#include "win/win.h"

// "255 255 255" and its NUL.
inline constexpr int ColorTextSize = 12;

// Scans up to three numbers as "%d %d %d" does and stops where no number can be read; a
// component the text does not give is 0.
COLORREF ReadColorText(const char* text);

// Writes the colour's low three bytes as "%03d %03d %03d", cut to size - 1 characters.
void WriteColorText(COLORREF color, char* buffer, int size);
