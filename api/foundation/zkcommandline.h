#ifndef ZKCOMMANDLINE_H
#define ZKCOMMANDLINE_H

#include <sstream>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

// Reads a program's command-line arguments. The argument strings are not
// copied: they must outlive the object. Recognised options can be consumed
// ("eaten"), which removes them and lowers count(); argument 0 (the program)
// counts like any other. Missing values are reported through ZkInfo; a null
// argument inside the count reads as a missing value.
class ZkCommandLine {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkCommandLine(int argc, char **argv);
    ZkCommandLine(int argc, const char *const *argv);

    // The argument at index (below count()), or null past the end.
    const char *operator[](int index) const;
    int count() const { return mCount; }

    // First position whose argument equals name exactly, or -1.
    int getPos(const char *name) const;

    // Removes the arguments at the n given positions, keeping the others in
    // order. Positions out of range or given twice are ignored.
    void eatArg(const int *positions, int n);

    // Whether the option is present; eat consumes it. A null name is a fatal error.
    bool checkFor(const char *name, bool eat);
    // checkFor on every name of a null-terminated list; true when any is present.
    bool checkForList(const char *const *names, bool eat);

    // The value after the option: 0 (null) when the option is absent, or, with
    // a report, when the value is missing or invalid (a zero reading that is not
    // written "0"; a string starting with '-'). A found value is consumed with
    // its option when eat is set; an option without a value is consumed when
    // it is the last argument, or when eat is set.
    int getInt(const char *name, bool eat);
    double getZkReal(const char *name, bool eat);
    char *getZkString(const char *name, bool eat);

    // Reads the n values after the option into values. Returns n, values
    // untouched, when the option is absent; n when all were read; 0 with a
    // report when fewer than n follow or one is invalid.
    int getZkRealArray(const char *name, double *values, int n, bool eat);

    // Help text: "option: <name> (<description>)" per option.
    void addOption(const char *name, const char *description);
    // Writes "usage: [options]" and the help text to standard output.
    void printHelp() const;

private:
    // Position of the value after the option, -1 when the option is absent,
    // -2 (option consumed) when it is the last argument.
    int valuePosition(const char *name, int *optionPosition);
    void eatOption(int position, bool withValue);

    int mCount = 0;
    std::ostringstream mHelp;
    ZkArray<char *> mArguments;
};

} // namespace Zk

#endif
