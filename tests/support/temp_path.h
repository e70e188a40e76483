#pragma once

// A scratch path of this test process's own: CTest runs the release and
// debug programs, and the shares of one program, side by side, and a fixed
// name in the shared temporary folder would let one overwrite the other's
// file between its write and its read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace zktest {

// The temporary folder's "zk_<process id>_<stem>".
inline std::string processTempPath(const std::string &stem)
{
    return ::testing::TempDir() + "zk_" + std::to_string(::getpid()) + "_" + stem;
}

} // namespace zktest
