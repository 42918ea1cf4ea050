// The English translation covers every Japanese text the program shows: each one of
// resources/texts.h, and the colour chooser's caption, is a source of the translation file
// with a translation of its own. (A text without one would show in Japanese among English.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::filesystem::path kTop = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether a UTF-8 text holds a character of the Japanese blocks (kana, kanji, full-width forms).
bool Japanese(const std::string& s) {
  for (std::size_t i = 0; i + 2 < s.size(); ++i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if ((b(0) & 0xF0) != 0xE0) continue;
    unsigned cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if ((cp >= 0x3000 && cp <= 0x9FFF) || (cp >= 0xFF00 && cp <= 0xFFEF)) return true;
  }
  return false;
}

// The quoted texts of a C++ source that are Japanese.
std::set<std::string> JapaneseTexts(const std::string& source) {
  std::set<std::string> texts;
  std::regex quoted("\"([^\"\\\\]*)\"");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), quoted); it != std::sregex_iterator(); ++it)
    if (Japanese((*it)[1])) texts.insert((*it)[1]);
  return texts;
}

std::string Escaped(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

TEST(Translation, EveryJapaneseTextHasAnEnglishOne) {
  std::string ts = Read(kTop / "src/resources/translations/fennimaw_en.ts");
  ASSERT_FALSE(ts.empty());
  std::set<std::string> texts = JapaneseTexts(Read(kTop / "src/resources/texts.h"));
  ASSERT_GT(texts.size(), 20u);
  texts.merge(JapaneseTexts(Read(kTop / "src/win/dialogs/color_chooser.cpp")));
  ASSERT_TRUE(texts.count("色の設定"));
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::regex message("<source>" + Escaped(text) + "</source>\\s*<translation>([^<]+)</translation>");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ts, m, message)) << "no translation";
    EXPECT_FALSE(Japanese(m[1])) << m[1];
  }
}

}  // namespace
