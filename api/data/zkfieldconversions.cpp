/*
 * Converts a field's stored value to each of the API's value kinds. Each to* method switches on
 * getType(), reads the value through valueOr as the C++ type that number stands for, and converts
 * it, so a case label and its template argument must name the same type. When valueHolder gives
 * null for the field, that case's fallback is returned with no message. Numbers a method does not
 * take go to fieldConversionsRefuse, which warns only in debug builds, and the method then returns
 * a default: 0, false, empty text, a default-built object, null or ZkNode::NONE.
 */
#include <climits>
#include <cmath>
#include <cstdint>

#include "api/data/zkfield.h"
#include "api/data/zkfieldtypes.h"
#include "api/data/zkpointeeaccess.h"
#include "api/foundation/zkmessages.h"

// The conversions of FieldBase: each reads the field's value as the type its
// number names and converts it, or gives its fallback.
namespace Zk {
namespace ZkData {

namespace {

using implementation::readValue;
using implementation::valueText;

// The value of a field of T's type number; null when it holds none.
template <typename T>
const T *valueOf(const FieldBase &field)
{
    // The returned address points into the holder field itself, so it stays usable only while that
    // field lives.
    const Field<T> *holder = implementation::valueHolder<T>(field);
    return holder ? &holder->getValue() : nullptr;
}

// The value, or fallback when the field holds none of T.
template <typename T>
T valueOr(const FieldBase &field, const T &fallback)
{
    const T *value = valueOf<T>(field);
    return value ? *value : fallback;
}

// The low 32 bits as an int, as a 32-bit unsigned value reads as an int.
template <typename T>
int low32(T value)
{
    // Keeps the low 32 bits. A long of 4294967297 (2^32 + 1) gives 1, and an unsigned value of
    // 3000000000 gives -1294967296.
    return static_cast<int>(static_cast<uint32_t>(value));
}

// Truncated toward zero, clamped to the int range; NaN gives 0. Outside the
// range the processor's own conversion has no meaningful answer.
int truncated(double value)
{
    // NaN is tested first because every comparison with NaN is false, so NaN would otherwise reach
    // the cast below.
    if (std::isnan(value))
        return 0;
    // The bounds let every value that truncates into range through. 2147483647.9 gives 2147483647,
    // and -2147483648.7 truncates to INT_MIN by the cast. 2147483648.0 and -2147483649.0 or beyond
    // are clamped.
    if (value >= 2147483648.0)
        return INT_MAX;
    if (value <= -2147483649.0)
        return INT_MIN;
    return static_cast<int>(value);
}

// A conversion from a type it does not take: the debug configuration says so.
void fieldConversionsRefuse(const FieldBase &field, Types::DataTypeEnum target)
{
#ifdef ZK_DEBUG
    // nameFor gives null for numbers outside 0 to 21, hence the empty-text fallback for the source
    // name.
    const char *from = Types::nameFor(Types::DataTypeEnum(field.getType()));
    ZkWarning(0, "ZkData::FieldBase: Invalid conversion of field [%s] from %s to %s\n", field.getID().c_str(),
              from ? from : "", Types::nameFor(target));
#else
    (void)field;
    (void)target;
#endif
}

template <typename Pointee>
std::string pointerName(const FieldBase &field)
{
    // A field whose holder is missing passes null to pointeeName, which decides the text for it.
    return pointeeName(valueOr<Pointee *>(field, nullptr));
}

} // namespace

int FieldBase::toInteger() const
{
    switch (getType()) {
    case Types::kInteger:
        return valueOr<int>(*this, 0);
    case Types::kLongInteger:
        // Only the low 32 bits of the long survive, so 4294967296 gives 0.
        return low32(valueOr<long>(*this, 0));
    case Types::kShortInteger:
        return valueOr<short>(*this, 0);
    case Types::kUnsignedShortInteger:
        return valueOr<unsigned short>(*this, 0);
    case Types::kUnsignedInteger:
        // Values above INT_MAX wrap negative, as in low32's example.
        return low32(valueOr<unsigned int>(*this, 0));
    case Types::kUnsignedLongInteger:
        return low32(valueOr<unsigned long>(*this, 0));
    case Types::kBoolean:
        return valueOr<bool>(*this, false) ? 1 : 0;
    case Types::kReal:
        // -2.9 gives -2, and 1e10 clamps to INT_MAX.
        return truncated(valueOr<double>(*this, 0.0));
    case Types::kString: {
        int value = 0;
        const std::string *text = valueOf<std::string>(*this);
        // Text is read from its front: "42abc" gives 42. "abc", or a number outside the int range,
        // fails, and the result is 0.
        return text && readValue(*text, value) ? value : 0;
    }
    default:
        // Vector, color, transform, pointer and node fields are refused here.
        fieldConversionsRefuse(*this, Types::kInteger);
        return 0;
    }
}

bool FieldBase::toBoolean() const
{
    switch (getType()) {
    case Types::kInteger:
        return valueOr<int>(*this, 0) != 0;
    case Types::kUnsignedInteger:
        return valueOr<unsigned int>(*this, 0) != 0;
    case Types::kLongInteger:
        // Each integer case tests its own type for zero, so a long of 4294967296 is true here even
        // though toInteger gives 0 for it.
        return valueOr<long>(*this, 0) != 0;
    case Types::kUnsignedLongInteger:
        return valueOr<unsigned long>(*this, 0) != 0;
    case Types::kShortInteger:
        return valueOr<short>(*this, 0) != 0;
    case Types::kUnsignedShortInteger:
        return valueOr<unsigned short>(*this, 0) != 0;
    case Types::kBoolean:
        return valueOr<bool>(*this, false);
    case Types::kReal:
        // Magnitudes below 1e-14 count as zero: 1e-15 gives false, 1e-13 gives true.
        return !(std::fabs(valueOr<double>(*this, 0.0)) < 1e-14);
    case Types::kString: {
        int value = 0;
        const std::string *text = valueOf<std::string>(*this);
        // Only text that reads as the integer 1 is true. "1" and "1.5" (the read stops at the
        // point) give true; "2", "0" and "true" give false.
        return text && readValue(*text, value) && value == 1;
    }
    case Types::kConstraintPointer:
        // Every pointer case is true exactly when the stored pointer is not null.
        return valueOr<ZkConstraint *>(*this, nullptr) != nullptr;
    case Types::kPartPointer:
        return valueOr<ZkPart *>(*this, nullptr) != nullptr;
    case Types::kEntityPointer:
        return valueOr<ZkEntity *>(*this, nullptr) != nullptr;
    case Types::kCablePointer:
        return valueOr<ZkCable *>(*this, nullptr) != nullptr;
    case Types::kAssemblyPointer:
        return valueOr<ZkAssembly *>(*this, nullptr) != nullptr;
    case Types::kNode:
        return valueOr<ZkNode>(*this, ZkNode::NONE) != ZkNode::NONE;
    default:
        fieldConversionsRefuse(*this, Types::kBoolean);
        return false;
    }
}

double FieldBase::toReal() const
{
    switch (getType()) {
    case Types::kInteger:
        return valueOr<int>(*this, 0);
    case Types::kLongInteger:
        // Values beyond 2^53 round: 9007199254740993 becomes 9007199254740992.0.
        return static_cast<double>(valueOr<long>(*this, 0));
    case Types::kShortInteger:
        return valueOr<short>(*this, 0);
    case Types::kUnsignedInteger:
        return valueOr<unsigned int>(*this, 0);
    case Types::kUnsignedLongInteger:
        return static_cast<double>(valueOr<unsigned long>(*this, 0));
    case Types::kUnsignedShortInteger:
        return valueOr<unsigned short>(*this, 0);
    case Types::kBoolean:
        return valueOr<bool>(*this, false) ? 1.0 : 0.0;
    case Types::kReal:
        return valueOr<double>(*this, 0.0);
    case Types::kString: {
        double value = 0.0;
        const std::string *text = valueOf<std::string>(*this);
        // "2.5e3" gives 2500.0. Unreadable text gives 0.0, the same as a stored zero.
        return text && readValue(*text, value) ? value : 0.0;
    }
    default:
        fieldConversionsRefuse(*this, Types::kReal);
        return 0.0;
    }
}

ZkVector3 FieldBase::toVector3() const
{
    // The vector, color and transform conversions take only their own number; not even a string
    // field is parsed into them.
    if (getType() == Types::kVector3)
        return valueOr<ZkVector3>(*this, ZkVector3());
    fieldConversionsRefuse(*this, Types::kVector3);
    return ZkVector3();
}

ZkColor FieldBase::toColor() const
{
    if (getType() == Types::kColor)
        return valueOr<ZkColor>(*this, ZkColor());
    fieldConversionsRefuse(*this, Types::kColor);
    return ZkColor();
}

ZkTransform FieldBase::toTransform() const
{
    if (getType() == Types::kTransform)
        return valueOr<ZkTransform>(*this, ZkTransform());
    fieldConversionsRefuse(*this, Types::kTransform);
    return ZkTransform();
}

std::string FieldBase::toString() const
{
    switch (getType()) {
    case Types::kInteger:
        return valueText(valueOr<int>(*this, 0));
    case Types::kLongInteger:
        return valueText(valueOr<long>(*this, 0));
    case Types::kShortInteger:
        return valueText(valueOr<short>(*this, 0));
    case Types::kUnsignedInteger:
        return valueText(valueOr<unsigned int>(*this, 0));
    case Types::kUnsignedLongInteger:
        return valueText(valueOr<unsigned long>(*this, 0));
    case Types::kUnsignedShortInteger:
        return valueText(valueOr<unsigned short>(*this, 0));
    case Types::kBoolean:
        // Gives the words, not valueText's "1" or "0". A string field holding this text therefore
        // reads as false through toBoolean.
        return valueOr<bool>(*this, false) ? "true" : "false";
    case Types::kReal:
        // Six significant digits in the %g style: 3.14159265 gives "3.14159", and 1234567.0 gives
        // "1.23457e+06".
        return valueText(valueOr<double>(*this, 0.0));
    case Types::kVector3:
        return valueText(valueOr<ZkVector3>(*this, ZkVector3()));
    case Types::kColor:
        return valueText(valueOr<ZkColor>(*this, ZkColor()));
    case Types::kTransform:
        return valueText(valueOr<ZkTransform>(*this, ZkTransform()));
    case Types::kString:
        return valueOr<std::string>(*this, std::string());
    case Types::kConstraintPointer:
        return pointerName<ZkConstraint>(*this);
    case Types::kPartPointer:
        return pointerName<ZkPart>(*this);
    case Types::kEntityPointer:
        return pointerName<ZkEntity>(*this);
    case Types::kCablePointer:
        return pointerName<ZkCable>(*this);
    case Types::kAssemblyPointer:
        return pointerName<ZkAssembly>(*this);
    case Types::kNode: {
        const ZkNode node = valueOr<ZkNode>(*this, ZkNode::NONE);
        // ZkNode::NONE gives empty text rather than a name.
        return node != ZkNode::NONE ? node.getName() : std::string();
    }
    default:
        fieldConversionsRefuse(*this, Types::kString);
        return std::string();
    }
}

ZkConstraint *FieldBase::toConstraint() const
{
    // A null result means either a stored null or a refused type; only the debug warning tells the
    // two apart.
    if (getType() == Types::kConstraintPointer)
        return valueOr<ZkConstraint *>(*this, nullptr);
    fieldConversionsRefuse(*this, Types::kConstraintPointer);
    return nullptr;
}

ZkPart *FieldBase::toPart() const
{
    if (getType() == Types::kPartPointer)
        return valueOr<ZkPart *>(*this, nullptr);
    fieldConversionsRefuse(*this, Types::kPartPointer);
    return nullptr;
}

ZkEntity *FieldBase::toEntity() const
{
    if (getType() == Types::kEntityPointer)
        return valueOr<ZkEntity *>(*this, nullptr);
    // A part pointer field is also taken and passed through partAsEntity, including when the
    // stored part is null.
    if (getType() == Types::kPartPointer)
        return partAsEntity(valueOr<ZkPart *>(*this, nullptr));
    fieldConversionsRefuse(*this, Types::kEntityPointer);
    return nullptr;
}

ZkCable *FieldBase::toCable() const
{
    if (getType() == Types::kCablePointer)
        return valueOr<ZkCable *>(*this, nullptr);
    fieldConversionsRefuse(*this, Types::kCablePointer);
    return nullptr;
}

ZkAssembly *FieldBase::toAssembly() const
{
    if (getType() == Types::kAssemblyPointer)
        return valueOr<ZkAssembly *>(*this, nullptr);
    fieldConversionsRefuse(*this, Types::kAssemblyPointer);
    return nullptr;
}

ZkNode FieldBase::toNode() const
{
    // A node field whose holder is missing gives NONE, the same as a refused type.
    if (getType() == Types::kNode)
        return valueOr<ZkNode>(*this, ZkNode::NONE);
    fieldConversionsRefuse(*this, Types::kNode);
    return ZkNode::NONE;
}

} // namespace ZkData
} // namespace Zk
