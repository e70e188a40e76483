#ifndef ZKCABLE_H
#define ZKCABLE_H

#include "api/cables/zkcableattachment.h"
#include "api/cables/zkcablebase.h"
#include "api/cables/zkcablepartattachment.h"
#include "api/cables/zkcableproperties.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkentity.h"

namespace Zk {

class ZkAssembly;

// A cable, hose or rope: an assembly of small parts ("segments") joined by
// prismatic constraints, built, paid out, reeled in and subdivided from the
// pools of its one properties record (ZkCableProperties, owned). The cable
// is its own first section (the main section, holding the cable's first and
// last part until it is broken); breaking adds extra sections, owned too.
// Sections are numbered 0 (the main one) to getCableCount() - 1.
//
// Every cable names its parts cable_part_<index>, so a part name found by
// name lookups does not tell two cables apart: look parts up through their
// cable (findEntityFromName on the cable, or getCablePart).
class ZkCable : public ZkAssemblyBase, public ZkCableBase {
    ZK_DECLARE_CLASS_TYPE(ZkCable, 382, ZkAssemblyBase)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // A straight cable named name (none: the default name) of start part
    // count parts from start along direction, the nominal segment length
    // length / (count - 1) fitted into [segment length minimum, maximum]
    // (m), with a pool of poolSize parts and the given linear density
    // (kg/m), geometry and radius (m). Self-collision off. A start part count
    // below 2 or above the pool size, a zero or non-finite direction or
    // position, or values the properties refuse are reported (fatal in the
    // debug configuration, a warning in the release one) and give an empty
    // cable.
    ZkCable(const char *name, double linearDensity, ZkCableProperties::CableGeometryType type, double radius,
            double segmentLengthMin, double segmentLengthMax, double length, int startPartCount,
            const ZkVector3 &start, const ZkVector3 &direction, int poolSize, bool distanceJoint);
    // A cable through the points (m), one part at each: segment bounds half
    // the shortest and twice the longest distance, radius a quarter of the
    // shortest, no geometry, level of detail off. Fewer than 2 points,
    // points closer than 1e-7 m, points that are not finite or beyond 1e15 m
    // are reported as above and give an empty cable.
    ZkCable(const char *name, const ZkArray<ZkVector3> &positions, double linearDensity, int poolSize);
    // Deletes the extra sections and the properties record (with its
    // pools' bookkeeping); the assembly then deletes the parts and constraints.
    ~ZkCable() override;

    const char *getClassName() const override { return "ZkCable"; }
    void setName(const char *name) override { ZkAssemblyBase::setName(name); }
    // The assembly named so when it is a cable; null otherwise.
    static ZkCable *findFromName(const char *name);

    // ---- sections (0 the main section) ----
    // 1 + the number of extra sections.
    int getCableCount() const { return 1 + static_cast<int>(mExtraSections.size()); }
    ZkCableProperties *getProperties() const { return mProperties; }
    // 0, null or 0 m for a section or index that does not exist.
    int getCablePartCount(int s) const;
    ZkPart *getCablePart(int s, int i) const;
    ZkPart *getCableLastPart(int s) const;
    ZkConstraint *getCableConstraint(int s, int i) const;
    // Rest-length mass (kg) of every section together; of one section.
    ZkReal getMass() const override;
    double getMass(int s) const;
    // The part's index in the first section holding it, that section's
    // number in *section; -1 when none does. A null section pointer is
    // reported (fatal in the debug configuration) and gives -1.
    int getPartIndex(const ZkPart *part, int *section) const;
    using ZkCableBase::getPartIndex;
    double getLengthAtPart(int s, int i) const;
    double getLengthBetweenPartIndex(int s, int a, int b) const;
    // The largest segment length of section s (m); 0 when there is no such section.
    double getCurrentLargestSegmentLength(int s) const;
    void setSegmentLength(int s, int i, double length);
    using ZkCableBase::setSegmentLength;

    // ---- the cable as a whole ----
    double getRadius() const;
    ZkCableProperties::CableGeometryType getCableGeometryType() const;
    bool getDistanceJointEnabled() const;
    ZkGearRatio *getElongationDriverGearRatio() const { return mElongationDriver; }
    // The main section's first part's control (dynamic without parts).
    int getControl() const;
    void setControl(ZkEntity::EntityControlTypeEnum control);
    void freeze(bool frozen) override;
    // 1 every part frozen, 0 none (or no parts), 2 both.
    EnumFreezeState getFreezeState() const override;
    // Sleep test off, every section woken, then the assembly's merge.
    void setMergeParent(ZkPart *parent) override;
    // The parts' geometry type and radius (m): new geometries, capsule
    // lengths, masses for a new radius, self-collision again.
    void setCableGeometryType(ZkCableProperties::CableGeometryType type, double radius);
    // Sets the linear density so that the rest-length mass is mass (kg). A
    // mass that is not positive and finite, or a cable without mass, warns
    // and changes nothing.
    void setCableMass(double mass);

    // 2 and 3 are ignored; otherwise the assembly's, and with 1 in a
    // universe the pairs of neighbouring parts stay disabled.
    void setSelfCollide(eSelfCollideState state) override;

    // The main section's and every extra section's stored lengths again.
    void updateCableRelax() override;

    // The reference-frame search takes the cable's first part only.
    ZkEntity *_referenceFrameCandidate(ZkEntity *e) const override;
    // The assembly's, then the self-collision state applied again.
    void _setUniverse(ZkUniverse *universe) override;

    // ---- topology (zkcablereset.cpp, zkcablebreak.cpp, zkcablepartcount.cpp) ----
    // Rebuilds the whole cable: every extra section is merged back, then
    // sectionCount sections of counts[0], counts[1], ... parts are laid on
    // the transforms, one after the other along the chain. The call reads
    // sectionCount counts, total = their sum transforms and, in the
    // four-argument form, total - 1 segment lengths (m): one per pair of
    // consecutive parts over the whole chain, a pair across a section
    // boundary included (it only weighs the next section's first part).
    // The three-argument form takes the lengths from the distances between
    // the transforms. The host's arrays must hold that much: their sizes
    // cannot be checked here. Null transforms or counts, sectionCount below
    // 1 or counts[0] 0: the cable is emptied (the main section disabled, the
    // pool parked). A first count of 1 or below warns ("part count must be
    // larger than 2"); later counts below 2, transforms that are not finite
    // or a segment length that is not finite or below 1e-14 m warn; more
    // parts than the pool holds is fatal in the debug configuration and a
    // warning in the release one; nothing changes then. The sections after the
    // first are cut off by breakCable, so they are made only in a universe.
    void reset(const double transforms[][4][4], int *counts, int sectionCount);
    void reset(const double transforms[][4][4], const double *lengths, int *counts, int sectionCount);
    // Cuts section s before its part b: the section keeps parts 0 ... b-1,
    // a new section s+1 takes the rest, the constraint of the cut link goes
    // back to the pool and the distance joint is disabled. False, nothing
    // changed, without a universe, for a section that does not exist, or a
    // cut leaving fewer than 2 parts on either side (warnings in the debug
    // configuration).
    bool breakCable(int s, int b);
    // Cuts through a snapshot: the link between parts link and link+1 of
    // section s is cut near the world point gap (m), leaving 2 x radius
    // between the two new ends (ZkCableState::breakCable), and the snapshot
    // is restored. True when a section was added; the distance joint is then
    // disabled. A cable paying out or reeling in goes on doing so, as after
    // a cut without a gap, unless the cut falls in its first segment (link 0
    // of the main section), whose length was the paid-out one: it is then
    // left locked at rest. A null point is refused with a warning.
    bool breakCable(int s, int link, const double gap[3]);
    // Grows or shrinks section s to count parts: shrinking takes out the
    // interior part between the shortest pair of segments, growing splits
    // the longest segment. The count is raised to the minimum part count and
    // held to the current count plus the free parts of the pool, with
    // warnings; a section that does not exist warns.
    void setCablePartCount(int s, int count);
    // Re-lays the main section with count parts in a straight line between
    // its fastenings (the outside attachment points of the end joints, or
    // the end parts themselves), adapting the minimum part count, the pool
    // reserve and the level-of-detail length limits to the count. Nothing
    // for a rigid cable (level of detail off) or a partly merged one, or
    // when the count is the current one.
    void resetPartCount(int count);

    // ---- snapshots (zkcablestate.cpp) ----
    // A new ZkCableState of the cable (the caller owns it), with the state
    // of the registered-constraints assembly as its sub-state when there is
    // one.
    ZkStateBase *createState() override;

    // ---- end attachments (zkcableattachment.cpp) ----
    // End 0 holds the first part, end 1 the (main section's) last part. The
    // joints live in the sub-assembly "registeredConstraints"; the joint of
    // an end is its constraint whose part 1 is the end part, attachment 0 on
    // the outside part.
    typedef ZkCableAttachment Attachment;
    // Fastens an end: creates or reuses the joint the type asks for, places
    // it, switches collisions between the two parts off and, with both ends
    // fastened, re-lays the cable straight between the two points (else
    // moves the cable so that the end part takes the fastening, its z axis
    // along the attachment's primary axis). Types 1 to 5 delete a joint of
    // another class found at that end, even one the host registered (the
    // registered-constraints assembly owns it); type 0 disables the joint and
    // switches collisions back on; types outside 0 ... 6 act as 0 and are
    // stored as 0. An end other than 0 or 1, or a frame that is not
    // finite, warns and changes nothing; nothing happens when the first and
    // the last part are one part. Memory running out for the joint warns and
    // leaves the end unfastened.
    void setAttachment(const Attachment &attachment, int end);
    // The stored attachment of the end, first rebuilt from the end's joint
    // when it is empty (type 0 and default axes without a joint). An end
    // other than 0 or 1, or a null output, warns.
    void getAttachment(int end, Attachment *out) const;
    // Both stored attachments rebuilt from the joints.
    void syncAttachments();
    // The type a joint stands for: 0 for null or disabled, 1 exactly a
    // ZkBallAndSocket, for exactly a ZkRPRO by its angular strengths
    // (below 1e-14 is free): 3 x free, else 5 y and z free, else 4 y free,
    // else 2; 6 for any other constraint.
    static Attachment::AttachmentType findAttachmentTypeFromConstraint(const ZkConstraint *constraint);
    // Adds a host constraint to the registered-constraints assembly (made
    // when missing), which then owns it, and keeps its two parts from
    // colliding, also after a change of universe. True when the constraint
    // is registered. False for null, and with a warning when it belongs to
    // another assembly or memory ran out: the constraint then stays the
    // caller's (to keep or delete), unchanged.
    bool registerAttachmentConstraint(ZkConstraint *constraint);
    // Takes it out again (not deleted) and lets its parts collide. Without
    // the assembly: a warning. Null: nothing.
    void unregisterAttachmentConstraint(ZkConstraint *constraint);
    static const char *getRegisteredName() { return "registeredConstraints"; }
    // The cable's first sub-assembly when it is a ZkAssembly; else null.
    ZkAssembly *getRegisteredAssembly() const;
    // The accessors of end 0 and end 1 (none when memory ran out while the
    // cable was made).
    const ZkArray<CablePartAttachment *> &getPartAttachments() const { return mPartAttachments.list(); }

    // ---- diagnostics (zkcablediagnostics.cpp) ----
    // Lists the main section, every active extra section, and a separator
    // when there are extra sections (information messages).
    void printDebug() override;
    // Checks section s (information messages), then each end's enabled joint
    // (warnings): positions of its two attachments more than 0.0001 m
    // apart, or axes whose dot product is below 0.1; mismatched axes of the
    // outside attachment are replaced by the end part's. A section that does
    // not exist warns. True when nothing was reported.
    bool test(int s);
    using ZkCableBase::test;
    // ---- elongation, distance joint and step (zkcableelongation.cpp, zkcablestep.cpp) ----
    // Pays out (v > 0, m/s) or reels in at a locked velocity. Refused with
    // an info while the driver is active; a NaN velocity warns.
    void setElongationVelocity(double v);
    // Drives the elongation coordinate with a motor (m/s, N). Refused with
    // an info while the driver is active; NaN or a maximum below the
    // minimum force warns and changes nothing.
    void setElongationMotor(double velocity, double minForce, double maxForce, double loss);
    // Couples the paid-out length to the driver part's motion about (along)
    // the world axis: ratio metres per radian (metre). A null driver
    // disables the coupling; a ratio of 0 or NaN, or a zero axis, warns and
    // changes nothing.
    void setElongationDriver(ZkPart *driver, ZkPart *reference, const ZkVector3 &axis, bool angular, double ratio);
    // Creates, re-attaches or detaches the distance joint (a spring from the
    // first to the last part with an upper stop at the rest length plus the
    // offset). A broken cable only stores the flag.
    void enableDistanceJoint(bool enable);
    // The distance joint's two parts; a warning when there is no joint.
    void substituteDistanceJointParts(ZkPart *a, ZkPart *b);
    // Section s's forceSubdivision; nothing for another number.
    void forceSubdivision(int s, ZkPart *part, bool flag);
    using ZkCableBase::forceSubdivision;
    // Distance joint's length, the assembly's and sections' pre-steps, the
    // driver kept on part 1. Post-step: the paid-out length becomes the
    // first segment's, then the assembly's and sections' post-steps.
    void preStep() override;
    void postStep() override;

protected:
    // An empty cable: no properties, no parts.
    ZkCable();

    // The properties follow the cable into the universe.
    void _connectUniverse(ZkUniverse *universe) override;

    // Section s (0 the main section); null when there is none.
    ZkCableBase *getCable(int s);
    const ZkCableBase *getCable(int s) const;

private:
    friend class ZkCableProperties;
    friend class ZkCableState;

    ZkCable(const ZkCable &) = delete;
    ZkCable &operator=(const ZkCable &) = delete;

    // Points the subscriber at the cable and builds the main section.
    void init(const ZkArray<ZkTransform> &transforms);
    // Rebuilds the main section with count parts at the transforms.
    bool setPartCount(int count, const double transforms[][4][4]);
    // The stored self-collision state applied again, neighbours included.
    void reapplySelfCollide();

    ZkArray<ZkCableBase *> mExtraSections;

    // ---- end attachments ----
    // The end's part: the first part for 0, the last part for 1.
    ZkPart *endPart(int end) const;
    // The last constraint of the registered-constraints assembly whose
    // part 1 is part; null without one.
    ZkConstraint *findEndJoint(const ZkPart *part) const;
    // The registered-constraints assembly, made and added when missing;
    // null (with a warning, nothing left behind) when memory runs out.
    ZkAssembly *registeredAssembly();
    void initAttachmentFromConstraint(int end);
    void fixAttachment(ZkConstraint *joint, ZkPart *part, int end);
    void initConstraintFromAttachmentType(int type, ZkConstraint *joint);
    // The outside part end is fastened to (type not 0): the stored
    // attachment's part while the end's joint still holds it; null once that
    // part was deleted (it leaves the joint), so the stored pointer is never
    // followed then.
    ZkPart *fastenedPart(int end) const;
    // The pre-step's pairs between each fastened end's outside part and the
    // end part (and part 1 at the start), into the step-disabled pairs.
    void gatherAttachedEndPairs();
    // The distance joint's end parts become the outside parts the ends are
    // fastened to (parts of other cables excepted).
    void spanDistanceJointFromAttachments();
    Attachment mEndAttachments[2];
    CablePartAttachments mPartAttachments{this};
    // ---- step ----
    // Pairs between the cable's end parts and what they are fastened to,
    // disabled from the pre-step to the end of the post-step. A geometry
    // deleted in between (by a callback of the step) takes its pairs out of
    // the list: the guard hears of every listed geometry's destruction.
    struct GeometryPair {
        const ZkCollisionGeometry *g1;
        const ZkCollisionGeometry *g2;
    };
    class PairGuard : public ZkBase::Subscriber {
    public:
        explicit PairGuard(ZkCable *cable) : mCable(cable) {}
        void notify(ZkBase::Event event, ZkBase *object) override;

    private:
        ZkCable *mCable;
    };
    ZkArray<GeometryPair> mStepDisabledPairs;
    PairGuard mPairGuard{this};
    // Empties the list, the guard leaving every geometry still listed.
    void clearStepDisabledPairs();
    // Takes the pairs holding the geometry out of the list.
    void forgetStepDisabledGeometry(const ZkBase *geometry);

protected:
    // Lists the pair (switched off by the pre-step, on again at the end of
    // the post-step) and guards both geometries. Nulls are ignored.
    void addStepDisabledPair(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2);
    int getStepDisabledPairCount() const { return static_cast<int>(mStepDisabledPairs.size()); }

private:
    // The reset's last words: the distance joint (kept only for one section),
    // the driver, the composite capsule chains.
    void finishReset(int sectionCount);
    // The reset's first step: every extra section's parts and segment
    // constraints go back to the main section, in chain order, and the
    // extra sections are deleted. False, nothing changed, when the main
    // section's lists cannot grow (a warning).
    bool mergeSections();
    // The section cut of breakCable, without the universe check.
    bool cutSection(int s, int b);
    // Rigid state 1, without rebuilding the assembly's cache when no part
    // is merged.
    bool isRigidlyMerged();

    // ---- parts and constraints leaving (zkcableleaving.cpp) ----
    // A part or constraint of the cable's assembly taken out of it (by the
    // host, or by its own deletion) is no longer the cable's to lend or
    // step: the watch hears of it while the object still lives, and the
    // cable forgets it. One lent to a section empties the cable (every
    // section given back to the pools, the distance joint and the driver
    // off) with a warning, since the chain is cut where the cable cannot
    // mend it; a pooled one only leaves the pool.
    class LeaveWatch : public ZkEntityConstraintCollection<ZkAssemblyBase>::Subscriber {
    public:
        explicit LeaveWatch(ZkCable *cable) : mCable(cable) {}
        using ZkEntityConstraintCollection<ZkAssemblyBase>::Subscriber::notify;
        void notify(ZkAssemblyBase *source, ZkEntityConstraintCollectionBase::Event event, ZkEntity *entity) override;
        void notify(ZkAssemblyBase *source, ZkEntityConstraintCollectionBase::Event event,
                    ZkConstraint *constraint) override;

    private:
        ZkCable *mCable;
    };
    LeaveWatch mLeaveWatch{this};
    // Subscribes the watch; false (a warning) when memory runs out.
    bool watchLeaving();
    void forgetLeavingPart(ZkEntity *entity);
    void forgetLeavingConstraint(ZkConstraint *constraint);
    // Every section given back to the pools, after a part or constraint
    // left one.
    void emptyAfterLeaving(const char *what, const char *name);
};

} // namespace Zk

#endif
