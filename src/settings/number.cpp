// The decimal number reading shared by the command word, the settings and the rows field. The
// value is summed in unsigned arithmetic, so no length of digits is undefined behaviour.

#include "settings/number.h"

static bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* ScanNumber(const char* text, DWORD* value) {
  if (!text) return nullptr;
  while (IsWhiteSpace(*text)) text++;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (!IsDigit(*text)) return nullptr;
  DWORD sum = 0;
  while (IsDigit(*text)) sum = sum * 10 + static_cast<DWORD>(*text++ - '0');
  *value = negative ? 0 - sum : sum;
  return text;
}

SHORT ParseNumberWord(const char* text) {
  DWORD value = 0;
  if (!ScanNumber(text, &value)) return 0;
  return ToShort(value);
}
