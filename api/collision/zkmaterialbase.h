#ifndef ZKMATERIALBASE_H
#define ZKMATERIALBASE_H

#include "api/foundation/zkbase.h"
#include "kdt/src/kdtcontactmaterial.h"

namespace Zk {

// How a surface behaves in contact: restitution, normal compliance and
// damping, adhesion, and friction along five friction axes, each with its
// friction model and values. Base of ZkMaterial (a named material of the
// material table) and ZkContactMaterial (the values for one pair of
// materials, of which every dynamics contact holds a copy).
//
// The values live in a LokdMaterialValues record (kdt/src/kdtcontactmaterial.h)
// that the derived class provides: its own, or the one inside a dynamics
// contact, so that the contact row builder reads what the class layer writes.
//
// Units: forces N (N m on the angular axes), velocities m/s (rad/s),
// compliance m/N, damping N s/m. An axis outside 0-4 and 6 is refused with a
// warning; its getters return 0 (the model getter "none").
//
// A ZkBase without a class id of its own, named "material" at construction.
class ZkMaterialBase : public ZkBase {
public:
    enum FrictionAxis {
        kFrictionAxisLinearPrimary = kLokdFrictionAxisLinearPrimary,
        kFrictionAxisLinearSecondary = kLokdFrictionAxisLinearSecondary,
        kFrictionAxisAngularNormal = kLokdFrictionAxisAngularNormal,
        kFrictionAxisAngularPrimary = kLokdFrictionAxisAngularPrimary,
        kFrictionAxisAngularSecondary = kLokdFrictionAxisAngularSecondary,
        // Both linear axes: setters write axes 0 and 1, getters read axis 0.
        kFrictionAxisLinear = kLokdFrictionAxisLinear,
    };
    enum FrictionModel {
        kFrictionModelBox = kLokdFrictionModelBox,
        kFrictionModelScaledBox = kLokdFrictionModelScaledBox,
        kFrictionModelBoxProportionalLow = kLokdFrictionModelBoxProportionalLow,
        kFrictionModelBoxProportionalHigh = kLokdFrictionModelBoxProportionalHigh,
        kFrictionModelScaledBoxFast = kLokdFrictionModelScaledBoxFast,
        kFrictionModelNeutral = kLokdFrictionModelNeutral,
        kFrictionModelNone = kLokdFrictionModelNone,
    };
    // Option bits: 1 the contact's friction direction was given, 4 the
    // contact is soft (compliance or damping is not 0).
    enum { kOptionDirectionGiven = kLokdMaterialOptionDirectionGiven, kOptionSoft = kLokdMaterialOptionSoft };

    virtual ~ZkMaterialBase();

    // Called after every value change.
    virtual void updateValue() = 0;
    // The defaults (without updateValue): options 0, restitution 0, threshold
    // 0.001, compliance, damping, adhesion 0; per axis model none, box force,
    // slip, slide and coefficient 0, static friction scale 1; user data null.
    virtual void reset();
    // Writes the values as text through a DumpFileHelper on file (standard
    // error for null): per axis whose model is 0 to 4 its model and values,
    // then restitution, threshold, compliance, damping, adhesion, options.
    virtual void dump(const char *file) const;

    // Setters store the value, then call updateValue. setCompliance and
    // setDamping first set option 4 when compliance or damping will be
    // non-zero and clear it otherwise. A value that is not a finite number of
    // 0 or more, or a friction model outside 0 to 6, is refused with the
    // warning "<class>::<setter>: <value> is not a finite value of 0 or more;
    // nothing changed." (or "... is not a friction model; ...").
    void setCompliance(double compliance);
    void setDamping(double damping);
    void setAdhesiveForce(double force);
    void setRestitution(double restitution);
    void setRestitutionThreshold(double speed);
    void setFrictionModel(int axis, int model);
    void setBoxFrictionForce(int axis, double force);
    void setSlip(int axis, double slip);
    void setSlide(int axis, double slide);
    void setFrictionCoefficient(int axis, double coefficient);
    void setStaticFrictionScale(int axis, double scale);

    double getCompliance() const;
    double getDamping() const;
    double getAdhesiveForce() const;
    double getRestitution() const;
    double getRestitutionThreshold() const;
    int getFrictionModel(int axis) const;
    double getBoxFrictionForce(int axis) const;
    double getSlip(int axis) const;
    double getSlide(int axis) const;
    double getFrictionCoefficient(int axis) const;
    double getStaticFrictionScale(int axis) const;

    // Option bits, changed without updateValue.
    int getOptions() const;
    void addOptions(int bits);
    void removeOptions(int bits);

    void *getUserData() const;
    void setUserData(void *userData);

    // Equal names and equal values (the user data is not compared).
    bool operator==(const ZkMaterialBase &other) const;
    bool operator!=(const ZkMaterialBase &other) const { return !(*this == other); }

    LokdMaterialValues *getValues() { return mValues; }
    const LokdMaterialValues *getValues() const { return mValues; }

protected:
    // Keeps `values`, which the derived class owns or binds; named "material".
    // The derived class initialises the values.
    explicit ZkMaterialBase(LokdMaterialValues *values);
    // The same, a new object named after `other` (for the copy constructors).
    ZkMaterialBase(LokdMaterialValues *values, const ZkMaterialBase &other);
    // Assignment copies the user data and every value (not the name); copy
    // construction is left to the derived classes, which own the storage.
    ZkMaterialBase &operator=(const ZkMaterialBase &other);
    ZkMaterialBase(const ZkMaterialBase &) = delete;

    // The per-axis slots a setter writes (two for axis 6); 0 for a bad axis,
    // which is reported naming `method`.
    int axisSlots(int axis, const char *method, int slots[2]) const;

private:
    LokdMaterialValues *mValues;
};

} // namespace Zk

#endif
