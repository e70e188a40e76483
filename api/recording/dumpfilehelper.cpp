/*
 * Counts the live DumpFileHelper objects so that one C stream, kept at file scope, is opened by
 * the first and closed or flushed by the last. getFilePtr reads that stream directly.
 */
#include "api/recording/dumpfilehelper.h"

#include <cstdio>

#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

FILE *sDumpFile = nullptr;

} // namespace

DumpFileHelper::DumpHandler DumpFileHelper::sDumpHandler;

void DumpFileHelper::DumpHandler::referenceFile(const char *path)
{
    if (mCount == 0) {
        if (!path) {
            sDumpFile = stderr;
        } else {
            sDumpFile = std::fopen(path, "w");
            if (!sDumpFile)
                ZkWarning(0, "DumpFileHelper::DumpHandler::referenceFile: cannot open '%s'; nothing is written.\n",
                          path);
        }
    }
    // Counted even when the open failed, so the matching release still balances.
    ++mCount;
}

void DumpFileHelper::DumpHandler::releaseFile()
{
    // An unmatched release leaves the count at zero instead of making it negative.
    if (mCount <= 0)
        return;
    if (--mCount == 0) {
        if (sDumpFile && sDumpFile != stderr)
            std::fclose(sDumpFile);
        else if (sDumpFile)
            std::fflush(sDumpFile);
        sDumpFile = nullptr;
    }
}

DumpFileHelper::DumpFileHelper(const char *path) { sDumpHandler.referenceFile(path); }

DumpFileHelper::~DumpFileHelper() { sDumpHandler.releaseFile(); }

void *DumpFileHelper::getFilePtr() const { return sDumpFile; }

} // namespace Zk
