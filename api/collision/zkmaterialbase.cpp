/*
 * Holds the validated editing of a material's value record, which the object points at but does
 * not own. Each setter rejects negative or non-finite input with a warning, writes the record, and
 * then calls the virtual updateValue so a derived class can pass the change on. Per-axis setters
 * and getters are generated by macros that first turn an axis into record slots through axisSlots;
 * the linear axis covers both linear slots, and getters then read the primary one. dump prints the
 * record as text.
 */
#include "api/collision/zkmaterialbase.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "api/foundation/zkmessages.h"
#include "api/recording/dumpfilehelper.h"

namespace Zk {

namespace {

// Every value of a material is a force, a speed, a coefficient, a compliance
// or a damping: a finite number of 0 or more. Anything else would reach the
// contact rows as NaN or as a negative bound.
bool acceptedValue(const ZkMaterialBase *material, const char *method, double value)
{
    if (std::isfinite(value) && value >= 0)
        return true;
    ZkWarning(0, "%s::%s: %g is not a finite value of 0 or more; nothing changed.\n", material->getClassName(),
              method, value);
    return false;
}

} // namespace

// The record is only pointed at; setting it up is left to the derived class.
ZkMaterialBase::ZkMaterialBase(LokdMaterialValues *values) : mValues(values) { ZkBase::setName("material"); }

// The other's values are not copied here, because mValues points at this object's own record,
// which the derived class fills.
ZkMaterialBase::ZkMaterialBase(LokdMaterialValues *values, const ZkMaterialBase &other)
    : ZkBase(other), mValues(values)
{
    ZkBase::setName(other.getName());
}

ZkMaterialBase::~ZkMaterialBase() = default;

ZkMaterialBase &ZkMaterialBase::operator=(const ZkMaterialBase &other)
{
    // Copies the whole record, user data and options included, and skips the copy when both
    // objects share a record; the name stays, and updateValue is left to the caller.
    if (mValues != other.mValues)
        *mValues = *other.mValues;
    return *this;
}

void ZkMaterialBase::reset() { KdtMaterialValuesReset(mValues); }

int ZkMaterialBase::axisSlots(int axis, const char *method, int slots[2]) const
{
    // For example, kFrictionAxisLinear gives slots {primary, secondary} and 2, so one setter call
    // writes both linear directions.
    if (axis == kFrictionAxisLinear) {
        slots[0] = kFrictionAxisLinearPrimary;
        slots[1] = kFrictionAxisLinearSecondary;
        return 2;
    }
    // Any other axis in range maps to its own slot; a value outside gives 0, which makes the
    // callers change nothing.
    if (axis >= 0 && axis < kLokdFrictionAxisCount) {
        slots[0] = axis;
        return 1;
    }
    ZkWarning(0, "%s::%s: invalid friction axis %d.\n", getClassName(), method, axis);
    return 0;
}

void ZkMaterialBase::setCompliance(double compliance)
{
    if (!acceptedValue(this, "setCompliance", compliance))
        return;
    // The soft option follows the new compliance and the stored damping: setting compliance 0
    // while damping is 0 clears it, while any non-zero pair sets it.
    if (compliance != 0 || mValues->damping != 0)
        mValues->options |= kOptionSoft;
    else
        mValues->options &= ~kOptionSoft;
    mValues->compliance = compliance;
    updateValue();
}

void ZkMaterialBase::setDamping(double damping)
{
    if (!acceptedValue(this, "setDamping", damping))
        return;
    // Mirrors setCompliance, so the soft option is on exactly when compliance or damping is
    // non-zero after this call.
    if (damping != 0 || mValues->compliance != 0)
        mValues->options |= kOptionSoft;
    else
        mValues->options &= ~kOptionSoft;
    mValues->damping = damping;
    updateValue();
}

void ZkMaterialBase::setAdhesiveForce(double force)
{
    if (!acceptedValue(this, "setAdhesiveForce", force))
        return;
    mValues->maxAdhesiveForce = force;
    updateValue();
}

void ZkMaterialBase::setRestitution(double restitution)
{
    if (!acceptedValue(this, "setRestitution", restitution))
        return;
    mValues->restitution = restitution;
    updateValue();
}

void ZkMaterialBase::setRestitutionThreshold(double speed)
{
    if (!acceptedValue(this, "setRestitutionThreshold", speed))
        return;
    mValues->restitutionThreshold = speed;
    updateValue();
}

namespace {

// The double overload lets the setter macro call one name for every field type; overload
// resolution on the setter's value type picks the check.
bool acceptedAxisValue(const ZkMaterialBase *material, const char *method, double value)
{
    return acceptedValue(material, method, value);
}

// A friction model is one of the seven models, box (0) to none (6).
bool acceptedAxisValue(const ZkMaterialBase *material, const char *method, int model)
{
    if (model >= ZkMaterialBase::kFrictionModelBox && model <= ZkMaterialBase::kFrictionModelNone)
        return true;
    ZkWarning(0, "%s::%s: %d is not a friction model; nothing changed.\n", material->getClassName(), method, model);
    return false;
}

} // namespace

// One per-axis setter: store into every slot the axis names, then tell.
#define ZK_MATERIAL_AXIS_SETTER(method, type, field)                                                     \
    void ZkMaterialBase::method(int axis, type value)                                                    \
    {                                                                                                    \
        int slots[2];                                                                                    \
        int n = axisSlots(axis, #method, slots);                                                         \
        if (n == 0 || !acceptedAxisValue(this, #method, value))                                          \
            return;                                                                                      \
        for (int i = 0; i < n; ++i)                                                                      \
            mValues->field[slots[i]] = value;                                                            \
        updateValue();                                                                                   \
    }

// The axis is checked before the value, so a bad axis warns only about the axis; on either failure
// nothing is stored and updateValue is not called.
ZK_MATERIAL_AXIS_SETTER(setFrictionModel, int, frictionModel)
ZK_MATERIAL_AXIS_SETTER(setBoxFrictionForce, double, boxFrictionForce)
ZK_MATERIAL_AXIS_SETTER(setSlip, double, slip)
ZK_MATERIAL_AXIS_SETTER(setSlide, double, slide)
ZK_MATERIAL_AXIS_SETTER(setFrictionCoefficient, double, frictionCoefficient)
ZK_MATERIAL_AXIS_SETTER(setStaticFrictionScale, double, staticFrictionScale)

#undef ZK_MATERIAL_AXIS_SETTER

#define ZK_MATERIAL_AXIS_GETTER(method, type, field, bad)                                                \
    type ZkMaterialBase::method(int axis) const                                                          \
    {                                                                                                    \
        int slots[2];                                                                                    \
        return axisSlots(axis, #method, slots) ? mValues->field[slots[0]] : (bad);                       \
    }

ZK_MATERIAL_AXIS_GETTER(getFrictionModel, int, frictionModel, kFrictionModelNone)
ZK_MATERIAL_AXIS_GETTER(getBoxFrictionForce, double, boxFrictionForce, 0)
ZK_MATERIAL_AXIS_GETTER(getSlip, double, slip, 0)
ZK_MATERIAL_AXIS_GETTER(getSlide, double, slide, 0)
ZK_MATERIAL_AXIS_GETTER(getFrictionCoefficient, double, frictionCoefficient, 0)
ZK_MATERIAL_AXIS_GETTER(getStaticFrictionScale, double, staticFrictionScale, 0)

#undef ZK_MATERIAL_AXIS_GETTER

double ZkMaterialBase::getCompliance() const { return mValues->compliance; }
double ZkMaterialBase::getDamping() const { return mValues->damping; }
double ZkMaterialBase::getAdhesiveForce() const { return mValues->maxAdhesiveForce; }
double ZkMaterialBase::getRestitution() const { return mValues->restitution; }
double ZkMaterialBase::getRestitutionThreshold() const { return mValues->restitutionThreshold; }

int ZkMaterialBase::getOptions() const { return mValues->options; }
// Unlike the setters, option changes skip updateValue, and they can set or clear kOptionSoft
// regardless of compliance and damping.
void ZkMaterialBase::addOptions(int bits) { mValues->options |= bits; }
void ZkMaterialBase::removeOptions(int bits) { mValues->options &= ~bits; }

// The pointer lives inside the record, so copying values through operator= copies it too.
void *ZkMaterialBase::getUserData() const { return mValues->userData; }
void ZkMaterialBase::setUserData(void *userData) { mValues->userData = userData; }

bool ZkMaterialBase::operator==(const ZkMaterialBase &other) const
{
    // Materials are equal only when both their names and all record values match.
    return std::strcmp(getName(), other.getName()) == 0 && KdtMaterialValuesEqual(mValues, other.mValues);
}

void ZkMaterialBase::dump(const char *file) const
{
    static const char *const kAxisLabel[kLokdFrictionAxisCount] = {
        "Axis kFrictionAxisLinearPrimary: ", "Axis kFrictionAxisLinearSecondary: ",
        "Axis kFrictionAxisAngularNormal: ", "Axis kFrictionAxisAngularPrimary: ",
        "Axis kFrictionAxisAngularSecondary: "};
    static const char *const kModelLine[5] = {
        "Friction Model Box\n", "Friction Model Scaled Box\n", "Friction Model Box proportional Low\n",
        "Friction Model Box proportional High\n", "Friction Model Scaled Box Fast\n"};

    DumpFileHelper helper(file);
    FILE *out = static_cast<FILE *>(helper.getFilePtr());
    if (!out)
        return;
    const LokdMaterialValues &v = *mValues;
    // An axis whose model lies outside Box to ScaledBoxFast, such as none, is left out of the dump
    // entirely.
    for (int a = 0; a < kLokdFrictionAxisCount; ++a) {
        const int model = v.frictionModel[a];
        if (model < kFrictionModelBox || model > kFrictionModelScaledBoxFast)
            continue;
        std::fputs(kAxisLabel[a], out);
        std::fputs(kModelLine[model], out);
        // The box model stores an absolute force and the two proportional models store an
        // acceleration in the same boxFrictionForce field; the scaled models use the coefficient
        // instead.
        if (model == kFrictionModelBox)
            std::fprintf(out, "   max force            %16.6g\n", v.boxFrictionForce[a]);
        else if (model == kFrictionModelBoxProportionalLow || model == kFrictionModelBoxProportionalHigh)
            std::fprintf(out, "   max accel            %16.6g\n", v.boxFrictionForce[a]);
        else
            std::fprintf(out, "   coefficient           %16.6g\n", v.frictionCoefficient[a]);
        std::fprintf(out, "   slip                   %16.6g\n", v.slip[a]);
        std::fprintf(out, "   slide                  %16.6g\n", v.slide[a]);
        std::fprintf(out, "   static friction scale  %16.6g\n", v.staticFrictionScale[a]);
    }
    // The scalar values follow the per-axis blocks, printed for every material.
    std::fprintf(out, "restitution               %16.6g\n", v.restitution);
    std::fprintf(out, "velThreshold              %16.6g\n", v.restitutionThreshold);
    std::fprintf(out, "compliance                %16.6g\n", v.compliance);
    std::fprintf(out, "damping                   %16.6g\n", v.damping);
    std::fprintf(out, "max_adhesive_force        %16.6g\n", v.maxAdhesiveForce);
    // Options are printed as one decimal integer of the combined bits.
    std::fprintf(out, "options                   %16d\n", v.options);
}

} // namespace Zk
