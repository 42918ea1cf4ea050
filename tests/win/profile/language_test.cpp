// Which translation the locale variables choose: the order LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG; LANGUAGE as a list by preference; the program's own texts for Japanese, C, POSIX and
// every language without a translation.
#include "win/profile/language.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Each case feeds TranslationLanguage a made-up environment through a lookup function, so the
// results do not depend on the locale of the machine running the tests. The second argument lists
// the languages that have translations, and an empty result stands for the program's own texts.
TEST(TranslationLanguage, TheLocaleVariablesInTheirOrder) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* why;
    Env env;
    std::string want;
  } cases[] = {
      {"nothing set: the program's own texts", {}, ""},
      {"LANG English", {{"LANG", "en_US.UTF-8"}}, "en"},
      {"LANG Japanese", {{"LANG", "ja_JP.UTF-8"}}, ""},
      {"LANG C", {{"LANG", "C"}}, ""},
      {"LANG C.UTF-8", {{"LANG", "C.UTF-8"}}, ""},
      {"LANG POSIX", {{"LANG", "POSIX"}}, ""},
      {"a language with no translation", {{"LANG", "de_DE.UTF-8"}}, ""},
      {"a bare language, a modifier", {{"LANG", "en@quot"}}, "en"},
      {"LC_MESSAGES over LANG", {{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, "en"},
      {"LC_MESSAGES Japanese over an English LANG", {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, ""},
      {"LC_ALL over LC_MESSAGES", {{"LC_MESSAGES", "en_US.UTF-8"}, {"LC_ALL", "C"}}, ""},
      {"LC_ALL English over the rest", {{"LC_MESSAGES", "ja_JP.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}}, "en"},
      {"LANGUAGE over LC_ALL", {{"LC_ALL", "ja_JP.UTF-8"}, {"LANGUAGE", "en_US"}}, "en"},
      {"LANGUAGE Japanese over an English LC_ALL", {{"LC_ALL", "en_US.UTF-8"}, {"LANGUAGE", "ja"}}, ""},
      {"an empty variable is as unset", {{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, "en"},
      {"LANGUAGE: the first entry we have texts for", {{"LANGUAGE", "de:fr:en_GB:ja"}}, "en"},
      {"LANGUAGE: Japanese before English", {{"LANGUAGE", "de:ja:en"}}, ""},
      {"LANGUAGE: empty entries skipped", {{"LANGUAGE", "::en"}}, "en"},
      {"LANGUAGE of languages without texts decides alone", {{"LANGUAGE", "de:fr"}, {"LANG", "en_US.UTF-8"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Answers as getenv does: null for a variable the case leaves out, but a pointer to an empty
    // string for one set to "", so both forms of unset are tested. The pointers lead into c.env,
    // which outlives the call.
    auto env = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    // Japanese is not in the list, yet it ends a LANGUAGE search: "de:ja:en" gives "", while
    // "de:fr:en_GB:ja" passes over de and fr and gives "en".
    EXPECT_EQ(win::TranslationLanguage(env, {"en"}), c.want);
  }
}

TEST(TranslationLanguage, OnlyALanguageWithATranslationIsChosen) {
  auto english = [](const char* name) -> const char* { return std::string(name) == "LANG" ? "en_US.UTF-8" : nullptr; };
  EXPECT_EQ(win::TranslationLanguage(english, {}), "") << "no English texts: the program's own";
  // English stands second here, so a match must be found anywhere in the list, not just at its
  // front.
  EXPECT_EQ(win::TranslationLanguage(english, {"de", "en"}), "en");
}

}  // namespace
