#ifndef ZKINTEGRATIONFILTER_H
#define ZKINTEGRATIONFILTER_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkbase.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zkvector3.h"

struct KdtKorBody;

namespace Zk {

class ZkPart;
class ZkUniverse;

// The host's hook into a universe's dynamics step. The world's solver calls
// it twice per step, on the stepping thread: stage 0 before it solves the
// step's partitions, stage 1 after solving and before integrating the new
// velocities and positions. At each stage the filters run in the order they
// were added until one answers non-zero, which cancels the rest of the stage
// for the whole world: a cancelled stage 0 skips solving and integrating
// every partition of the step (velocities and positions stay), a cancelled
// stage 1 skips the integration.
//
// A world holds one callback: the last ZkIntegrationFilter registered with
// a universe (setUniverse) is the one called. Filters are not owned and must
// outlive their membership. An object clears the world's callback only when
// it is its own, so a copy or an object replaced by a later registration
// never silences the one that is called; and it forgets its universe when
// the universe is deleted first (with the frame, say).
class ZkIntegrationFilter {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // 0 lets the stage go on; any other value ends and cancels it.
    enum FilterResult : int { kFilterContinue = 0, kFilterCancel = 1 };

    class Filter {
    public:
        ZK_DECLARE_MEMORY_OPERATORS
        virtual ~Filter() {}
        // Stage 0, before the solve.
        virtual FilterResult preStepFilter() { return kFilterContinue; }
        // Stage 1, after the solve, before the integration.
        virtual FilterResult preIntegrationFilter() = 0;
    };

    // Reads and writes one part's dynamics body during a stage. Units: m/s^2,
    // rad/s^2, N, N m, kg m^2/s; world axes. The accessors report a missing
    // part through the assertion channel ("ZkIntegrationFilter::PartFilter::
    // <accessor>: no part set"); when that returns, a getter gives the zero
    // vector and a setter changes nothing. A part without a body reads zero.
    // A setter given a value that is not finite warns and changes nothing.
    class PartFilter : public Filter {
    public:
        PartFilter() {}
        PartFilter(const PartFilter &other) = default;
        PartFilter &operator=(const PartFilter &other) = default;

        FilterResult preIntegrationFilter() override { return kFilterContinue; }

        void setPart(ZkPart *part) { mPart = part; }
        ZkPart *getPart() const { return mPart; }

        // The acceleration the solver found (stage 1), which the integration uses.
        void getPartLinearAcceleration(ZkVector3 &out) const;
        void setPartLinearAcceleration(const ZkVector3 &a);
        void getPartAngularAcceleration(ZkVector3 &out) const;
        void setPartAngularAcceleration(const ZkVector3 &a);
        // The external force and torque accumulated for the step.
        void getPartExternalForce(ZkVector3 &out) const;
        void setPartExternalForce(const ZkVector3 &f);
        void getPartExternalTorque(ZkVector3 &out) const;
        void setPartExternalTorque(const ZkVector3 &t);
        // The constraint force and torque of the step's solve.
        void getPartConstraintForce(ZkVector3 &out) const;
        void setPartConstraintForce(const ZkVector3 &f);
        void getPartConstraintTorque(ZkVector3 &out) const;
        void setPartConstraintTorque(const ZkVector3 &t);
        // External plus constraint; the setters change the constraint part
        // so that the total becomes the value given.
        void getPartTotalForce(ZkVector3 &out) const;
        void setPartTotalForce(const ZkVector3 &f);
        void getPartTotalTorque(ZkVector3 &out) const;
        void setPartTotalTorque(const ZkVector3 &t);
        void getPartAngularMomentum(ZkVector3 &out) const;
        void setPartAngularMomentum(const ZkVector3 &l);

    private:
        // The body's solver record; null after the assertion without a part.
        KdtKorBody *solverBody(const char *accessor) const;
        KdtKorBody *solverBodyForWrite(const char *accessor, const ZkVector3 &value) const;

        ZkPart *mPart = nullptr;
    };

    // A filter that walks the parts of one universe whose bodies are enabled
    // (sleeping parts are not visited).
    class UniverseFilter : public Filter {
    public:
        UniverseFilter() {}
        explicit UniverseFilter(ZkUniverse *universe) : mUniverse(universe) {}
        UniverseFilter(const UniverseFilter &other) = default;
        UniverseFilter &operator=(const UniverseFilter &other) = default;

        // pf's part becomes the first part of the world's enabled list:
        // true; false with a null part when there is none. Without a
        // universe, the assertion "ZkIntegrationFilter::UniverseFilter::
        // beginPart: no universe set", then false.
        bool beginPart(PartFilter &pf) const;
        // pf's part becomes the next one in the list: true; at the end (or
        // without a part) false with a null part.
        bool nextPart(PartFilter &pf) const;

    protected:
        ZkUniverse *mUniverse = nullptr;
    };

    ZkIntegrationFilter();
    // Copies the list, the universe and the last result; the copy is not
    // registered with the world.
    ZkIntegrationFilter(const ZkIntegrationFilter &other);
    // The same; an object registered with another universe than other's
    // first gives up its registration.
    ZkIntegrationFilter &operator=(const ZkIntegrationFilter &other);
    // setUniverse(null).
    ~ZkIntegrationFilter();

    // Clears the callback of the previous universe's world when it is this
    // object's, then registers with universe's world (null: none). The last
    // registration with a universe wins.
    void setUniverse(ZkUniverse *universe);
    ZkUniverse *getUniverse() const { return mUniverse; }

    // Appends unless listed; erases the first occurrence; membership. Nulls
    // are ignored.
    void addFilter(Filter *filter);
    void removeFilter(Filter *filter);
    bool containFilter(Filter *filter) const;

    // Runs stage 0 (preStepFilter) or 1 (preIntegrationFilter) of the listed
    // filters in order while they answer 0; other stages run nothing. The
    // last answer is kept and returned.
    FilterResult applyFilter(int stage);
    // Whether the last stage went on (its result was 0).
    bool getLastIntegrationResult() const { return mLastResult == kFilterContinue; }

private:
    // Told when the universe is deleted: the world and its callback are gone.
    class UniverseWatch : public ZkBase::Subscriber {
    public:
        explicit UniverseWatch(ZkIntegrationFilter *owner) : mOwner(owner) {}
        void notify(ZkBase::Event event, ZkBase *object) override;

    private:
        ZkIntegrationFilter *mOwner;
    };

    // The world's callback: applyFilter on the object given as data.
    static int worldCallback(void *data, int stage);
    // Starts or stops watching universe's deletion (null: nothing).
    void watch(ZkUniverse *universe);
    void unwatch(ZkUniverse *universe);
    // Clears the world's callback of the current universe when it is ours.
    void releaseRegistration() const;

    ZkArray<Filter *> mFilters;
    ZkUniverse *mUniverse = nullptr;
    FilterResult mLastResult = kFilterContinue;
    UniverseWatch mWatch;
};

// Limits the squared length of every walked part's linear acceleration to
// the limit (m^2/s^4): a larger one is scaled down to that squared length,
// so the default 1000 limits accelerations to sqrt(1000) = 31.6 m/s^2. Runs
// at stage 1 and never cancels it. A limit that is negative or not finite is
// refused with a warning and 1000 is taken.
class AccelerationFilter : public ZkIntegrationFilter::UniverseFilter {
public:
    explicit AccelerationFilter(ZkReal limit = 1000.0);
    AccelerationFilter(ZkUniverse *universe, ZkReal limit);
    AccelerationFilter(const AccelerationFilter &other) = default;
    AccelerationFilter &operator=(const AccelerationFilter &other) = default;

    ZkIntegrationFilter::FilterResult preIntegrationFilter() override;

private:
    static ZkReal checkedLimit(ZkReal limit);

    ZkReal mLimit;
};

} // namespace Zk

#endif
