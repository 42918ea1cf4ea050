// The fuzz targets' properties over the committed corpus, in the ordinary test run: every seed
// and every input a fuzz run once failed on (fuzz/corpus/<target>/) must keep passing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../../fuzz/properties.h"
#include "../../fuzz/reply_properties.h"

namespace {

namespace fs = std::filesystem;

// The path starts from __FILE__, so the corpus is read from the source tree the test was compiled
// from, and that tree must still be there when the test runs.
fs::path CorpusFolder(const std::string& target) {
  return fs::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "corpus" / target;
}

std::vector<fs::path> Inputs(const std::string& target) {
  std::vector<fs::path> inputs;
  for (const fs::directory_entry& entry : fs::directory_iterator(CorpusFolder(target))) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  // directory_iterator gives entries in no set order; sorting keeps the order of checks and
  // failures the same from run to run.
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// Binary mode keeps CR, LF and NUL bytes as they are. A file that cannot be opened reads as an
// empty string, just like an empty input.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A check returns an empty string when the properties hold. The name is both the corpus folder and
// the test's suffix, so it may hold only letters, digits and underscores.
struct Target {
  const char* name;
  std::function<std::string(std::string_view)> check;
};

class Corpus : public testing::TestWithParam<Target> {};

TEST_P(Corpus, EveryInputKeepsItsProperties) {
  const std::vector<fs::path> inputs = Inputs(GetParam().name);
  // Without this, an empty folder would pass with nothing checked.
  ASSERT_FALSE(inputs.empty()) << "no inputs in " << CorpusFolder(GetParam().name);
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    EXPECT_EQ(GetParam().check(Contents(input)), "");
  }
}

// One settings folder for the run, as a fuzz process has.
const fuzz::ScratchSettings& Scratch() {
  // Built on the first call, which comes when the settings_file check runs, not when the tests are
  // registered.
  static const fuzz::ScratchSettings scratch;
  return scratch;
}

INSTANTIATE_TEST_SUITE_P(
    Fuzz, Corpus,
    testing::Values(
        Target{"settings_file", [](std::string_view d) { return fuzz::CheckSettingsFile(Scratch(), d); }},
        Target{"color_text", fuzz::CheckColorText}, Target{"number_word", fuzz::CheckNumberWord},
        Target{"command_line", fuzz::CheckCommandLine},
        Target{"compositor_replies", fuzz::CheckCompositorReplies}),
    [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

// The properties themselves catch faults: each check rejects a planted wrong answer.
TEST(Properties, TheModelsDisagreeWithWrongAnswers) {
  // 70000 - 65536 = 4464: only the low 16 bits are kept, read as signed.
  EXPECT_EQ(fuzz::ModelShort(fuzz::ModelScan("70000", 0).low32), 4464);
  EXPECT_EQ(fuzz::ModelShort(fuzz::ModelScan("-1", 0).low32), -1);
  EXPECT_EQ(fuzz::ModelScan("123456789012345678901234567890123456789", 0).low32,
            static_cast<std::uint32_t>(0xAE398115u))
      << "the low 32 bits of a 39-digit number come from its last 32 digits";
  // Each part keeps its low 8 bits: 300 - 256 = 44, and -1 becomes 255.
  EXPECT_EQ(fuzz::ModelColor("300 -1 7"), RGB(44, 255, 7));
  // A part that is no number ends the reading, so the 3 after the x is lost too.
  EXPECT_EQ(fuzz::ModelColor("1 x 3"), RGB(1, 0, 0));
  EXPECT_FALSE(fuzz::IsWrittenColorText("1 2 3"));
  EXPECT_EQ(fuzz::ModelColorText(RGB(1, 2, 3)), "001 002 003");
}

}  // namespace
