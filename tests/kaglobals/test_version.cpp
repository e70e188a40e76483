#include <gtest/gtest.h>

#include "kaglobals/include/kaversion.h"

TEST(Version, RuntimeVersionStringIsTheRecordedOne) { EXPECT_STREQ(KaVersionString(), "5.0.2 (build 823)"); }
