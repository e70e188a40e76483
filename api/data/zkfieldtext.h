#ifndef ZKFIELDTEXT_H
#define ZKFIELDTEXT_H

#include <string>

#include "api/foundation/zkcolor.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"

// The text forms of the data fields' values, shared by the fields' own text
// (one line per value) and by the conversions to and from text. Numbers are
// written as a standard stream with default flags writes them, in the classic
// locale whatever the host's: decimal integers, reals in the %g style at the
// precision given per type. Nothing here adds a newline.
//
// The readers parse with the standard formatted extraction of the type from
// the front of the text, in the classic locale: white space before each
// number is skipped, a number ends at the first character that cannot
// continue it, and what follows the last number is ignored. A number outside
// the type's range, "nan" and "inf" cannot be read. On failure a reader
// returns false and leaves value unchanged.
namespace Zk {
namespace ZkData {
namespace implementation {

std::string valueText(int value);
std::string valueText(unsigned int value);
std::string valueText(long value);
std::string valueText(unsigned long value);
std::string valueText(short value);
std::string valueText(unsigned short value);
// 1 or 0.
std::string valueText(bool value);
// 6 significant digits.
std::string valueText(double value);
// x, y, z separated by single spaces, 17 significant digits each.
std::string valueText(const ZkVector3 &value);
// r, g, b, a separated by single spaces, 6 significant digits each.
std::string valueText(const ZkColor &value);
// The sixteen entries row by row (the translation last), separated by single
// spaces, 15 significant digits each.
std::string valueText(const ZkTransform &value);

bool readValue(const std::string &text, int &value);
bool readValue(const std::string &text, unsigned int &value);
bool readValue(const std::string &text, long &value);
bool readValue(const std::string &text, unsigned long &value);
bool readValue(const std::string &text, short &value);
bool readValue(const std::string &text, unsigned short &value);
// An integer: 0 gives false, 1 true, anything else fails.
bool readValue(const std::string &text, bool &value);
bool readValue(const std::string &text, double &value);
// Three numbers.
bool readValue(const std::string &text, ZkVector3 &value);
// Four numbers.
bool readValue(const std::string &text, ZkColor &value);
// Sixteen numbers, row by row.
bool readValue(const std::string &text, ZkTransform &value);

} // namespace implementation
} // namespace ZkData
} // namespace Zk

#endif
