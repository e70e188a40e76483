/*
 * Holds the argument pointers in one array whose first mCount entries are live. Every lookup goes
 * through getPos, and every consumption goes through eatArg, which compacts the array and lowers
 * mCount. The typed getters share valuePosition to find the option and its value, then parse with
 * atoi or atof. They reject a zero reading unless the text is literally "0", so "-x abc" is a
 * missing value. A bad value eats only the option; a good one eats both.
 */
#include "api/foundation/zkcommandline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

// A reading of 0 is a value only when the text is exactly "0".
bool acceptNumber(double value, const char *text) { return value != 0.0 || std::strcmp(text, "0") == 0; }

} // namespace

ZkCommandLine::ZkCommandLine(int argc, char **argv)
    : ZkCommandLine(argc, const_cast<const char *const *>(argv))
{
}

ZkCommandLine::ZkCommandLine(int argc, const char *const *argv)
{
    // A null argv gives an empty line whatever argc says; the pointers are stored, not the
    // strings.
    for (int i = 0; argv && i < argc; ++i)
        mArguments.push_back(const_cast<char *>(argv[i]));
    mCount = static_cast<int>(mArguments.size());
}

const char *ZkCommandLine::operator[](int index) const
{
    if (index < 0 || index >= mCount)
        return nullptr;
    return mArguments[static_cast<size_t>(index)];
}

int ZkCommandLine::getPos(const char *name) const
{
    if (!name)
        return -1;
    // Scans from 0, so with a repeated option only the first occurrence is found and eaten; a
    // later call then finds the next one.
    for (int i = 0; i < mCount; ++i) {
        const char *argument = mArguments[static_cast<size_t>(i)];
        if (argument && std::strcmp(argument, name) == 0)
            return i;
    }
    return -1;
}

void ZkCommandLine::eatArg(const int *positions, int n)
{
    if (!positions || n <= 0)
        return;
    // Marking into a flag array first makes duplicate positions harmless and lets one forward pass
    // remove them all; e.g. eating {1, 2} from [prog, -n, 5, x] leaves [prog, x] and mCount 2.
    ZkArray<bool> eaten(mArguments.size(), false);
    for (int k = 0; k < n; ++k) {
        if (positions[k] >= 0 && positions[k] < mCount)
            eaten[static_cast<size_t>(positions[k])] = true;
    }
    size_t out = 0;
    for (size_t i = 0; i < mArguments.size(); ++i) {
        if (!eaten[i])
            mArguments[out++] = mArguments[i];
    }
    mArguments.resize(out);
    mCount = static_cast<int>(out);
}

void ZkCommandLine::eatOption(int position, bool withValue)
{
    // With withValue false only the first position is used; a position + 1 past the end would be
    // skipped by eatArg anyway.
    int positions[2] = {position, position + 1};
    eatArg(positions, withValue ? 2 : 1);
}

bool ZkCommandLine::checkFor(const char *name, bool eat)
{
    if (!name) {
        // The false return applies only if ZkFatalError returns to the caller.
        ZkFatalError(0, "ZkCommandLine::checkFor: You must pass in a valid char*\n");
        return false;
    }
    int position = getPos(name);
    if (position < 0)
        return false;
    if (eat)
        eatOption(position, false);
    return true;
}

bool ZkCommandLine::checkForList(const char *const *names, bool eat)
{
    if (!names) {
        ZkFatalError(0, "ZkCommandLine::checkForList: You must pass in a valid char*[]\n");
        return false;
    }
    bool any = false;
    // Every name is checked even after a hit, so with eat set all listed options present are
    // consumed, not just the first.
    for (; *names; ++names) {
        if (checkFor(*names, eat))
            any = true;
    }
    return any;
}

int ZkCommandLine::valuePosition(const char *name, int *optionPosition)
{
    int position = getPos(name);
    *optionPosition = position;
    if (position < 0)
        return -1;
    // An option in last place has no value to read. It is consumed here even when the caller
    // passed eat false, and the -2 makes the getters report it.
    if (position + 1 >= mCount) {
        eatOption(position, false);
        return -2;
    }
    return position + 1;
}

int ZkCommandLine::getInt(const char *name, bool eat)
{
    int option;
    int at = valuePosition(name, &option);
    // An absent option returns 0 with no report, unlike a missing value, which reports and also
    // returns 0.
    if (at == -1)
        return 0;
    if (at >= 0) {
        // A null entry inside the count (a host's own argv) is a missing value.
        const char *text = mArguments[static_cast<size_t>(at)];
        int value = text ? std::atoi(text) : 0;
        // Example: "-n 0" returns 0 as a value, while "-n abc" reads 0 from atoi and is rejected;
        // only -n is then eaten, leaving abc in place.
        if (text && acceptNumber(value, text)) {
            if (eat)
                eatOption(option, true);
            return value;
        }
        if (eat)
            eatOption(option, false);
    }
    ZkInfo(0, "Numerical parameter that should follow %s is missing! Defaulting to 0.\n", name);
    return 0;
}

double ZkCommandLine::getZkReal(const char *name, bool eat)
{
    int option;
    int at = valuePosition(name, &option);
    if (at == -1)
        return 0.0;
    if (at >= 0) {
        const char *text = mArguments[static_cast<size_t>(at)];
        double value = text ? std::atof(text) : 0.0;
        if (text && acceptNumber(value, text)) {
            if (eat)
                eatOption(option, true);
            return value;
        }
        if (eat)
            eatOption(option, false);
    }
    ZkInfo(0, "Floating point parameter that should follow %s is missing! Defaulting to 0.\n", name);
    return 0.0;
}

char *ZkCommandLine::getZkString(const char *name, bool eat)
{
    int option;
    int at = valuePosition(name, &option);
    if (at == -1)
        return nullptr;
    if (at >= 0) {
        char *text = mArguments[static_cast<size_t>(at)];
        // A value starting with '-' is taken for the next option, so text such as "-5" cannot be
        // read as a string value here.
        if (text && text[0] != '-') {
            if (eat)
                eatOption(option, true);
            return text;
        }
        if (eat)
            eatOption(option, false);
    }
    ZkInfo(0, "String parameter that should follow %s is missing! Returning null pointer.\n", name);
    ZkInfo(0, "String parameters aren't allowed to start with `-'.\n");
    return nullptr;
}

int ZkCommandLine::getZkRealArray(const char *name, double *values, int n, bool eat)
{
    // An absent option returns n, the same as a full read, and values is left as the caller filled
    // it, so caller defaults stand.
    int option = getPos(name);
    if (option < 0)
        return n;
    // There must be n arguments after the option: with mCount 5 and the option at 1, n = 3 fits
    // (positions 2 to 4) but n = 4 does not. Here the option is eaten even with eat false.
    if (!values || n < 0 || n >= mCount - option) {
        eatOption(option, false);
        ZkInfo(0, "Floating point %d-vector that should follow %s is missing or incomplete!\n", n, name);
        return 0;
    }
    // All n values are written into values before the check, so on failure values may hold partial
    // readings.
    bool valid = true;
    for (int i = 0; i < n; ++i) {
        const char *text = mArguments[static_cast<size_t>(option + 1 + i)];
        values[i] = text ? std::atof(text) : 0.0;
        if (!text || !acceptNumber(values[i], text))
            valid = false;
    }
    if (!valid) {
        if (eat)
            eatOption(option, false);
        ZkInfo(0, "Floating point %d-vector that should follow %s is missing or incomplete!\n", n, name);
        return 0;
    }
    // The option and its n values occupy n + 1 consecutive positions, all removed in one
    // compaction.
    if (eat) {
        ZkArray<int> positions;
        for (int i = 0; i <= n; ++i)
            positions.push_back(option + i);
        eatArg(positions.begin(), n + 1);
    }
    return n;
}

void ZkCommandLine::addOption(const char *name, const char *description)
{
    // Each call appends one line; a null name or description prints as empty.
    mHelp << "option: " << (name ? name : "") << " (" << (description ? description : "") << ")\n";
}

void ZkCommandLine::printHelp() const
{
    std::cout << "usage: [options]" << std::endl;
    std::cout << mHelp.str();
    std::cout.flush();
}

} // namespace Zk
