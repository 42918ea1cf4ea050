// The choice of a translation from the locale variables, in the order gettext reads them.
#include "win/profile/language.h"

#include "win/win.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace win {

namespace {

constexpr std::string_view kOwnLanguage = "ja";

// What one locale name says: "" for the program's own texts, a language of `translations`,
// or nothing when it names a language we have no texts in.
std::optional<std::string> Decide(std::string_view locale, const std::vector<std::string>& translations) {
  std::string language(locale.substr(0, locale.find_first_of("_.@")));
  if (language == "C" || language == "POSIX" || language == kOwnLanguage) return "";
  if (std::find(translations.begin(), translations.end(), language) != translations.end()) return language;
  return std::nullopt;
}

std::vector<std::string_view> Split(std::string_view list) {
  std::vector<std::string_view> entries;
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = std::min(list.find(':', start), list.size());
    if (end > start) entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

}  // namespace

std::string TranslationLanguage(const EnvironmentLookup& env, const std::vector<std::string>& translations) {
  for (std::string_view name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = env(name.data());
    if (!value || !*value) continue;
    std::vector<std::string_view> entries =
        name == "LANGUAGE" ? Split(value) : std::vector<std::string_view>{value};
    for (std::string_view entry : entries)
      if (std::optional<std::string> chosen = Decide(entry, translations)) return *chosen;
    return "";
  }
  return "";
}

std::string TranslationLanguage(const std::vector<std::string>& translations) {
  return TranslationLanguage([](const char* name) { return std::getenv(name); }, translations);
}

const std::vector<std::string>& ProgramTranslations() {
  static const std::vector<std::string> languages = {"en"};
  return languages;
}

}  // namespace win

LANGID GetUserDefaultUILanguage() {
  return win::TranslationLanguage(win::ProgramTranslations()) == "en" ? MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT)
                                                                      : MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
}
