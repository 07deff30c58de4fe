// The environment interface of the platform layer.
#include <gtest/gtest.h>

#include <string>

#include "platform/env.h"

using tarn::platform::ExpandEnvironmentText;
using tarn::platform::GetEnvironmentValue;
using tarn::platform::SetEnvironmentValue;

TEST(Environment, SetReadAndEmptyValue) {
  std::string v;
  ASSERT_TRUE(SetEnvironmentValue("TARN_ENV_TEST_A", "abc"));
  ASSERT_TRUE(GetEnvironmentValue("TARN_ENV_TEST_A", v));
  EXPECT_EQ(v, "abc");
  // Set to the empty text, not removed.
  ASSERT_TRUE(SetEnvironmentValue("TARN_ENV_TEST_A", ""));
  // The return value separates a variable set to empty text from a missing one. v still holds
  // "abc" here, so the empty result checked next proves that the call wrote to it.
  EXPECT_TRUE(GetEnvironmentValue("TARN_ENV_TEST_A", v));
  EXPECT_EQ(v, "");
  EXPECT_FALSE(GetEnvironmentValue("TARN_ENV_TEST_NEVER_SET_42", v));
  EXPECT_FALSE(SetEnvironmentValue("", "x"));
}

TEST(Environment, ExpansionKeepsUnknownReferences) {
  ASSERT_TRUE(SetEnvironmentValue("TARN_ENV_TEST_B", "C:\\Temp"));
  std::string out;
  ASSERT_TRUE(ExpandEnvironmentText("%TARN_ENV_TEST_B%\\x\\", out, 260));
  EXPECT_EQ(out, "C:\\Temp\\x\\");
  // An unknown reference counts as success, not failure: the text comes back with its percent
  // signs in place.
  ASSERT_TRUE(ExpandEnvironmentText("%TARN_ENV_TEST_NOPE%\\App\\", out, 260));
  EXPECT_EQ(out, "%TARN_ENV_TEST_NOPE%\\App\\");
}

TEST(Environment, ExpansionThatDoesNotFitLeavesOutputAlone) {
  // 300 characters are 40 too many for the limit of 260 but fit a limit of 300 exactly, so the
  // limit counts the characters of the text without a terminating zero.
  ASSERT_TRUE(SetEnvironmentValue("TARN_ENV_TEST_C", std::string(300, 'z').c_str()));
  std::string out = "unchanged";
  EXPECT_FALSE(ExpandEnvironmentText("%TARN_ENV_TEST_C%", out, 260));
  EXPECT_EQ(out, "unchanged");
  EXPECT_TRUE(ExpandEnvironmentText("%TARN_ENV_TEST_C%", out, 300));
  EXPECT_EQ(out.size(), 300u);
}
