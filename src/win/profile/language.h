// Which translation of the program's texts the user's locale asks for. The texts are the
// program's own (Japanese) and stay so unless a translation exists in the language asked for.
// No Qt here: the x11 backend loads what this chooses.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace win {

// An environment variable's value; nullptr when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set and not empty decides.
// LANGUAGE is a list by preference ("de:en_GB"): its first entry that is a language of
// `translations`, Japanese, C or POSIX decides. A locale name's language is what comes
// before '_', '.' or '@' ("en_US.UTF-8" is "en"). The result is that language, or "" for
// the program's own texts: a Japanese, C or POSIX locale, or a language with no translation.
std::string TranslationLanguage(const EnvironmentLookup& env, const std::vector<std::string>& translations);

// The same with the process's own environment.
std::string TranslationLanguage(const std::vector<std::string>& translations);

// The languages the program has texts in besides its own.
const std::vector<std::string>& ProgramTranslations();

}  // namespace win
