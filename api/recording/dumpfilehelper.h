#ifndef DUMPFILEHELPER_H
#define DUMPFILEHELPER_H

namespace Zk {

// The one shared text file of the library's dumps. A dump that takes a path
// keeps a DumpFileHelper on the stack while it writes through getFilePtr():
// the first live helper opens the file (created or truncated; standard error
// for a null path) and the last one to go closes it, so dumps that call other
// dumps write into one file opened once; the path of a nested helper is
// ignored. When the file cannot be opened the helpers warn once, at the
// opening, and getFilePtr() stays null while they live: writers check it and
// write nothing. One thread at a time.
class DumpFileHelper {
public:
    // The reference count of the shared file.
    class DumpHandler {
    public:
        // First reference: opens path ("w") or takes standard error for null.
        void referenceFile(const char *path);
        // Last release: closes the file unless it is standard error.
        void releaseFile();
        int getReferenceCount() const { return mCount; }

    private:
        int mCount = 0;
    };

    explicit DumpFileHelper(const char *path);
    ~DumpFileHelper();
    DumpFileHelper(const DumpFileHelper &) = delete;
    DumpFileHelper &operator=(const DumpFileHelper &) = delete;

    // The shared C stream (a FILE*); null when it could not be opened.
    void *getFilePtr() const;

    static DumpHandler sDumpHandler;
};

} // namespace Zk

#endif
