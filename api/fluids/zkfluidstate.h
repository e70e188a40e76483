#ifndef ZKFLUIDSTATE_H
#define ZKFLUIDSTATE_H

#include <string>

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkUniverse;

// One body of fluid in a universe: the height of its surface at any point
// (measured along the up vector, comparable with point · up), its flow
// velocity (m/s), its density (kg/m^3) and its gravity, kept as a magnitude
// (m/s^2) and an up vector opposite to it. The fluid force functions sample
// these values; a universe's fluid update holds and owns the states given to
// it (ZkUniverse::addFluidState). Every fluid force passes through the
// state's subscriber before it reaches a part; the default one limits fluid
// accelerations to 20 x 9.8 m/s^2.
//
// The statics hold the drag coefficients used by geometries without fluid
// record, the lever scales of the face drag torques and the side lengths
// under which boxes are cut for partial buoyancy.
class ZkFluidState {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Sees one force-function call's total force (N) and torque about the
    // part's centre of mass (N m), both world and changeable in place;
    // returning false drops both.
    class Subscriber {
    public:
        ZK_DECLARE_MEMORY_OPERATORS
        virtual bool notifyFluidForce(ZkCollisionGeometry *geometry, ZkVector3 &force, ZkVector3 &torque,
                                      bool fullySubmerged) = 0;
        virtual ~Subscriber() {}
    };

    // Scales a force that would accelerate the geometry's part by more than
    // factor x gravity down to exactly that acceleration (the torque by the
    // square of the same factor); always lets the call through. A part of
    // mass 0 (not dynamic), or no part, gets a non-zero force scaled to zero.
    class DefaultFluidStateSub : public Subscriber {
    public:
        DefaultFluidStateSub(double factor = 20.0, double gravity = 9.8) : mFactor(factor), mGravity(gravity) {}
        bool notifyFluidForce(ZkCollisionGeometry *geometry, ZkVector3 &force, ZkVector3 &torque,
                              bool fullySubmerged) override;
        double getFactor() const { return mFactor; }
        double getGravity() const { return mGravity; }

    private:
        double mFactor;
        double mGravity;
    };

    // Name empty, up (0, 0, 1), velocity 0, gravity 9.8, density 1000, no
    // universe, a new default subscriber.
    ZkFluidState();
    // A copy takes every value but the universe (a copy belongs to none
    // until added) and the subscriber: it gets a default subscriber of its
    // own, since the original's cannot be shared or cloned.
    ZkFluidState(const ZkFluidState &other);
    // Takes the name, gravity, velocity and density (through
    // setDefaultDensity, so a held state stays sorted); keeps its own
    // subscriber and universe.
    ZkFluidState &operator=(const ZkFluidState &other);
    // Deletes the subscriber; a state the host deletes while a universe holds
    // it leaves that universe first.
    virtual ~ZkFluidState();

    // The surface height (m, along the up vector) at the world point p.
    virtual double getLevel(const double p[3]) const = 0;
    // The lowest and highest surface heights over the world box p (minimum
    // corner) .. q (maximum corner).
    virtual void getMinMaxLevel(const double p[3], const double q[3], double *min, double *max) const = 0;
    // The default velocity, wherever p is.
    virtual void getVelocity(const double p[3], double v[3]) const;
    // Always 0.
    virtual double getTemperature(const double p[3]) const;
    // The default density, wherever p is.
    virtual double getDensity(const double p[3]) const;
    // The density the force functions use: getDensity(p) when it is positive
    // and finite; otherwise 0, so that no fluid force comes from there, and
    // the warning "ZkFluidState::densityAt: the fluid state '<name>' answers
    // the density <d> at (x, y, z), which is not positive; no fluid force
    // comes from there." the first time for this state.
    double densityAt(const double p[3]) const;

    // Magnitude |g|, up −g/|g|; below 1e-7 no gravity: magnitude 0 and up
    // (0, 0, 1). A vector with a component that is not a number is refused
    // (warning, nothing changes).
    void setGravity(const ZkVector3 &g);
    void setGravity(double x, double y, double z);
    // up x (−magnitude).
    ZkVector3 getGravity() const;
    double getGravityMagnitude() const { return mGravityMagnitude; }
    const ZkVector3 &getUpVector() const { return mUp; }

    // kg/m^3. A held state is removed and added again, so that its
    // universe's list stays densest first. A density that is not positive
    // and finite is refused (warning, nothing changes).
    void setDefaultDensity(double density);
    double getDefaultDensity() const { return mDensity; }
    // m/s, world. Components that are not numbers are refused (warning).
    void setDefaultVelocity(const ZkVector3 &v);
    const ZkVector3 &getDefaultVelocity() const { return mVelocity; }
    void setName(const std::string &name) { mName = name; }
    std::string getName() const { return mName; }
    ZkUniverse *getUniverse() const { return mUniverse; }

    // Deletes the current subscriber and takes s over (null: forces pass
    // unchanged). Installing the subscriber already installed keeps it.
    void setSubscriber(Subscriber *s);
    Subscriber *getSubscriber() const { return mSubscriber; }
    // A new DefaultFluidStateSub(20, 9.8) through setSubscriber.
    void setDefaultFluidStateSub();

    // Drag coefficients (dimensionless): a coefficient that is negative (it
    // would push a body along its motion, energy from nowhere) or not finite
    // is refused (warning, nothing changes).
    static double getDefaultFaceDragCoefficient() { return sFaceDragCoeff; }
    static void setDefaultFaceDragCoefficient(double c);
    static double getDefaultSphereDragCoefficient() { return sSphereDragCoeff; }
    static void setDefaultSphereDragCoefficient(double c);
    static double getDefaultCylinderDragCoefficient() { return sCylinderDragCoeff; }
    static void setDefaultCylinderDragCoefficient(double c);
    static const ZkVector3 &getBoxSubdivisionSideMaxLengthXYZ() { return sBoxSubdivisionSideMaxLengthXYZ; }
    // Lengths (m) that are not positive and finite are refused (warning).
    static void setBoxSubdivisionSideMaxLengthXYZ(const ZkVector3 &lengths);

    static double sSphereDragCoeff;    // 0.4 in single precision
    static double sCylinderDragCoeff;  // 0.6 in single precision
    static double sFaceDragCoeff;      // 1.0
    static double sBoxTorqueDragScale; // 2.0
    static double sCylinderTorqueDragScale;            // 4.0
    static ZkVector3 sBoxSubdivisionSideMaxLengthXYZ; // (1, 1, 1) m

protected:
    friend class ZkUniverse;
    friend class ZkFluidInteractionUniverseUpdate;
    void setUniverse(ZkUniverse *universe) { mUniverse = universe; }

private:
    Subscriber *mSubscriber = nullptr;
    std::string mName;
    ZkVector3 mUp{0, 0, 1};
    ZkVector3 mVelocity{0, 0, 0};
    double mGravityMagnitude = 9.8;
    ZkUniverse *mUniverse = nullptr;
    double mDensity = 1000.0;
    mutable bool mDensityWarned = false;
};

// A flat surface at a fixed height (m, along the up vector).
class ZkPlanarFluidState : public ZkFluidState {
public:
    explicit ZkPlanarFluidState(double level = 0.0);
    // A level that is not a finite number is refused (warning, nothing
    // changes): an infinite surface would submerge, or free, everything.
    void setLevel(double level);
    double getLevel(const double p[3]) const override;
    // The level, twice.
    void getMinMaxLevel(const double p[3], const double q[3], double *min, double *max) const override;

private:
    double mLevel = 0.0;
};

} // namespace Zk

#endif
