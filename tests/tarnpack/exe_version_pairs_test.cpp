// Filling the version-strings record from arguments: refused, never cut.
#include <gtest/gtest.h>

#include <string>

#include "archive/format/result_codes.h"
#include "tools/tarnpack/exe_version_pairs.h"

using tarnpack::AddExeVersionArgument;
using tarnpack::AddExeVersionString;

// Fills an EXE_VERSION_INFO either from a "name=value" argument or from a separate name and value.
// Accepted pairs go into aPairs in call order and dwCount counts them, so a record has to start
// zeroed. A refused pair returns TARN_ERR_BAD_ARGUMENT, gives its reason in error and leaves the
// count as it was.
TEST(ExeVersionPairs, FillsPairsInOrder) {
  EXE_VERSION_INFO info{};
  std::string error;
  EXPECT_EQ(AddExeVersionArgument(&info, "CompanyName=Korvane", &error), TARN_OK);
  EXPECT_EQ(AddExeVersionArgument(&info, "Comments=a=b", &error), TARN_OK);  // split at the first '='
  EXPECT_EQ(AddExeVersionArgument(&info, "Empty=", &error), TARN_OK);
  ASSERT_EQ(info.dwCount, 3u);
  EXPECT_STREQ(info.aPairs[0].szName, "CompanyName");
  EXPECT_STREQ(info.aPairs[0].szValue, "Korvane");
  EXPECT_STREQ(info.aPairs[1].szValue, "a=b");
  EXPECT_STREQ(info.aPairs[2].szValue, "");
}

TEST(ExeVersionPairs, RefusesWhatDoesNotFit) {
  struct Case {
    const char* what;
    std::string name, value;
    const char* reason;
  };
  // The lengths are the first that fail; 63 and 259 characters are accepted further down. The last
  // value is built with its length, since the NUL would otherwise end it after "a".
  const Case cases[] = {
      {"empty name", "", "x", "needs a name"},
      {"name of 64 bytes", std::string(64, 'n'), "x", "name too long"},
      {"value of 260 bytes", "Comments", std::string(260, 'v'), "too long"},
      {"NUL inside", "Comments", std::string("a\0b", 3), "NUL"},
  };
  for (const Case& c : cases) {
    EXE_VERSION_INFO info{};
    std::string error;
    EXPECT_EQ(AddExeVersionString(&info, c.name, c.value, &error), TARN_ERR_BAD_ARGUMENT) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(info.dwCount, 0u) << c.what;
  }
  EXE_VERSION_INFO info{};
  std::string error;
  EXPECT_EQ(AddExeVersionString(&info, std::string(63, 'n'), std::string(259, 'v'), &error), TARN_OK);
  // One pair is stored already, so these 31 bring the record to 32 and the next one must be
  // refused.
  for (int i = 1; i < 32; ++i) ASSERT_EQ(AddExeVersionArgument(&info, "N" + std::to_string(i) + "=v", &error), TARN_OK);
  EXPECT_EQ(AddExeVersionArgument(&info, "N33=v", &error), TARN_ERR_BAD_ARGUMENT);
  EXPECT_NE(error.find("at most 32"), std::string::npos);
  EXPECT_EQ(info.dwCount, 32u);
  EXPECT_EQ(AddExeVersionArgument(&info, "NoEquals", &error), TARN_ERR_BAD_ARGUMENT);
}
