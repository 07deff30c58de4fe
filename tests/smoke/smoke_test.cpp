/*
 * Checks that the build chose its target's platform code and that an abort has its text.
 */
#include <gtest/gtest.h>

#include "archive/format/result_codes.h"
#include "platform/platform_info.h"

TEST(Build, PicksThePlatformOfTheTarget) {
#if defined(_WIN32)
  EXPECT_STREQ(tarn::platform::HostFamily(), "win32");
#else
  EXPECT_STREQ(tarn::platform::HostFamily(), "posix");
#endif
  EXPECT_STREQ(TarnResultText(TARN_ERR_ABORTED), "operation aborted");
}
