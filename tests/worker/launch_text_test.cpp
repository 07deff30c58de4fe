// The texts the launch is built from: final parameters, command line, depth,
// name suffixes, time stamp, version text.
#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "sfx/worker/environment.h"
#include "sfx/worker/launch_parameters.h"

// Once a token has been replaced nothing is appended, and with several tokens each one gets the
// full pass-through text. An empty pass-through adds no blank, so "plain" stays as it is.
TEST(LaunchParameters, AllArgumentsTokenRules) {
  struct Case {
    const char* params;
    const char* passThrough;
    const char* expected;
  };
  const Case cases[] = {
      {"-u %* -s", "/x /y", "-u /x /y -s"},  // replaced in place
      {"-u -s", "/x /y", "-u -s /x /y"},     // appended after one blank
      {"-u %*", "", "-u "},                  // token removed, its blank stays
      {"", "/x", " /x"},                     // leading blank
      {"%* a %*", "q", "q a q"},             // every token
      {"plain", "", "plain"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeLaunchParameters(c.params, c.passThrough), c.expected)
        << "params '" << c.params << "' pass-through '" << c.passThrough << "'";
  }
}

TEST(LaunchCommandLine, QuotesThePathAndRefusesOverlongLines) {
  // The same string is used for all the calls, which also shows that each call replaces the
  // earlier content and does not append to it.
  std::string line;
  ASSERT_TRUE(tarn::platform::BuildCommandLine("C:\\a b\\app.exe", "-x", line));
  EXPECT_EQ(line, "\"C:\\a b\\app.exe\" -x");
  ASSERT_TRUE(tarn::platform::BuildCommandLine("C:\\app.exe", nullptr, line));
  EXPECT_EQ(line, "\"C:\\app.exe\"");
  // Without a path there are no quotes and no separating blank; the parameters are the whole line.
  ASSERT_TRUE(tarn::platform::BuildCommandLine(nullptr, "-x", line));
  EXPECT_EQ(line, "-x");

  // Far beyond the old 512-byte buffer, up to the system's own limit.
  const std::string path = "C:\\app.exe";
  // The 3 stands for two quotes and one blank. With the 10 characters of the path that makes 13
  // around the parameters, so the finished line is exactly as long as allowed.
  std::string params(tarn::platform::kMaxCommandLineChars - path.size() - 3, 'p');
  ASSERT_TRUE(tarn::platform::BuildCommandLine(path.c_str(), params.c_str(), line));
  EXPECT_EQ(line.size(), tarn::platform::kMaxCommandLineChars);
  // One more character crosses the limit. The refusal also empties the line, so a caller cannot go
  // on with the text of the previous call.
  params += 'p';
  EXPECT_FALSE(tarn::platform::BuildCommandLine(path.c_str(), params.c_str(), line));
  EXPECT_TRUE(line.empty());
}

// Leading blanks and a sign are accepted, and reading stops at the first character that is no
// digit, so "7abc" gives 7. A text that is too long gives 0 and is not cut to its first nine
// digits.
TEST(PackageDepth, ParsesLikeADecimalConversion) {
  struct Case {
    const char* value;
    int expected;
  };
  const Case cases[] = {
      {"", 0},          {"1", 1},           {"2", 2},         {"  3", 3},
      {"+4", 4},        {"-2", -2},         {"7abc", 7},      {"abc", 0},
      {"0", 0},         {"999999999", 999999999},
      {"1234567890", 0},                    // does not fit the nine characters read
      {"99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDepthValue(c.value), c.expected) << "'" << c.value << "'";
  }
}

TEST(PackageDepth, SuffixOnlyFromDepthTwo) {
  EXPECT_EQ(DepthSuffix(-3), "");
  EXPECT_EQ(DepthSuffix(0), "");
  EXPECT_EQ(DepthSuffix(1), "");
  EXPECT_EQ(DepthSuffix(2), "2");
  EXPECT_EQ(DepthSuffix(12), "12");
}

TEST(PackageVariables, TwelveInTheirOrder) {
  const char* expected[] = {"TARNKIT_DEPTH",         "RUN_FROM_TARNKIT",      "TARNKIT_APPPATH",
                            "TARNKIT_APPWORKINGDIR", "TARNKIT_APPPARAMETERS", "TARNKIT_PATH",
                            "TARNKIT_DIRECTORY",     "TARNKIT_CURRENTDIR",    "TARNKIT_PARAMETERS",
                            "TARNKIT_CMDLINE",       "TARNKIT_DATETIME",      "TARNKIT_VERSION"};
  // Stops the test before the loop if the count differs, as a larger one would read past the end
  // of expected.
  ASSERT_EQ(kPackageVariableCount, 12u);
  for (std::size_t i = 0; i < kPackageVariableCount; ++i) {
    EXPECT_STREQ(kPackageVariableNames[i], expected[i]);
  }
}

// The arguments are year, month from 1, day, weekday from Sunday as 0, hour, minute and second.
// The weekday is taken as given: 3 prints as Wed. Padding the day with a blank keeps the length at
// 24.
TEST(PackageTimeStamp, TwentyFourCharactersWithBlankPaddedDay) {
  EXPECT_EQ(FormatTimeStamp(1993, 6, 30, 3, 21, 49, 8), "Wed Jun 30 21:49:08 1993");
  EXPECT_EQ(FormatTimeStamp(2024, 1, 5, 5, 7, 3, 9), "Fri Jan  5 07:03:09 2024");
  EXPECT_EQ(CurrentTimeStamp().size(), 24u);
}

// The highest 16 bits are the first part. 1 shifted by 48, 1 by 32 and 8 by 16, with nothing in
// the lowest bits, read as 1.1.8.0.
TEST(PackageVersion, FourSixteenBitParts) {
  EXPECT_EQ(FormatFileVersionNumber(0), "");
  EXPECT_EQ(FormatFileVersionNumber((1ull << 48) | (1ull << 32) | (8ull << 16)), "1.1.8.0");
  EXPECT_EQ(FormatFileVersionNumber(0xFFFFFFFFFFFFFFFFull), "65535.65535.65535.65535");
}

TEST(PackageFolder, UpToTheLastBackslash) {
  EXPECT_EQ(FolderOfPath("C:\\Dist\\pkg.exe"), "C:\\Dist");
  // Without a backslash there is no folder to name, so the result is empty and not the file name.
  EXPECT_EQ(FolderOfPath("pkg.exe"), "");
}
