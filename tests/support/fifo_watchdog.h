#ifndef ZK_TESTS_SUPPORT_FIFO_WATCHDOG_H
#define ZK_TESTS_SUPPORT_FIFO_WATCHDOG_H

// A named pipe for the readers' tests, with a watchdog: a reader that opens
// the pipe and blocks there waiting for a writer would hang the test, so
// after a grace time the watchdog opens the pipe for writing and closes it
// again, which lets the blocked open return (the reader then sees an empty
// file). hung() tells whether the watchdog had to do that.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace zktest {

class FifoWatchdog {
public:
    // Makes the pipe at path (removing what was there) and starts watching.
    explicit FifoWatchdog(const std::string &path, double graceSeconds = 3.0) : mPath(path)
    {
        std::remove(path.c_str());
        mMade = mkfifo(path.c_str(), 0600) == 0;
        mThread = std::thread([this, graceSeconds] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(graceSeconds);
            while (!mDone.load()) {
                if (std::chrono::steady_clock::now() > end) {
                    // Succeeds only while a reader has the pipe open.
                    const int fd = open(mPath.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        mHung = true;
                        close(fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~FifoWatchdog()
    {
        mDone = true;
        mThread.join();
        std::remove(mPath.c_str());
    }
    FifoWatchdog(const FifoWatchdog &) = delete;
    FifoWatchdog &operator=(const FifoWatchdog &) = delete;

    bool made() const { return mMade; }
    const std::string &path() const { return mPath; }
    // Whether a reader blocked in the pipe until the watchdog freed it.
    bool hung() const { return mHung.load(); }

private:
    std::string mPath;
    bool mMade = false;
    std::atomic<bool> mDone{false};
    std::atomic<bool> mHung{false};
    std::thread mThread;
};

} // namespace zktest

#endif
