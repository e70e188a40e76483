#include <gtest/gtest.h>

#include "kaglobals/include/kaversion.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_version {

TEST(Version, RuntimeVersionStringIsTheRecordedOne) { EXPECT_STREQ(KaVersionString(), "5.0.2 (build 823)"); }

} // namespace test_version
