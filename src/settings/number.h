// The program's one reading of a decimal number from text, as "%d" scans it. Digits of any
// length read without overflow: the sum wraps, which keeps the low bits exact.
#pragma once

#include "win/win.h"

// Reads white space, an optional "+" or "-" and decimal digits; value gets the number wrapped
// to 32 bits. Returns the character after the digits, or nullptr when there are no digits.
const char* ScanNumber(const char* text, DWORD* value);

// The number a word starts with: white space skipped, an optional sign, the decimal digits up
// to the first other character, as a signed 16-bit number; no digits give 0. Start-up's command
// word, the Pattern setting and the Block options' rows field all read this way.
SHORT ParseNumberWord(const char* text);
