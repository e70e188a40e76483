#ifndef KDTBODY_H
#define KDTBODY_H

#include "kaglobals/include/katypes.h"
#include "kaglobals/include/kapool.h"
#include "kdt/src/kdttypes.h"
#include "kdtkor/src/kdtkorbody.h"

// Rigid bodies of the dynamics toolkit. A body is a pool record handed out as
// a plain pointer (LokdBodyID). It belongs to at most one world, which links
// it into its list of all bodies and, while enabled, into its list of enabled
// bodies. The solver part (`korBody`) is what the solver reads and writes each
// step; the fields after it are bookkeeping.
//
// Frames: `transform` is the body frame in world coordinates, `comTransform`
// (in korBody) the centre-of-mass frame; both are rigid transforms with points
// as row vectors (world point = local point * R + t). All vectors of the
// interface are in the world frame unless a name says otherwise; units are SI
// (kg, m, s, N, rad).
//
// Handle checks: in the debug configuration every operation that takes a body
// checks it first; a null pointer or a record whose tag is not 100 is the fatal
// error (level 0) "Invalid LokdBodyID detected in "<operation>"()." and the
// operation then does nothing and returns 0/null. In both configurations a null
// body is ignored (0/null result, output left untouched) so that bad input
// never crashes. Bad values (non-positive mass, invalid orientation, ...) are
// level-12 warnings in the debug configuration and are still stored. Values
// that are not finite (NaN, infinity) are refused by every setter, adder and
// pose call in both configurations, with the level-0 warning of kdtfinite.h
// naming the call; the body is left as it was.

// stateFlags values.
enum {
    kLokdBodyIsDynamic = 0,
    kLokdBodyIsFrozen = 1,
    kLokdBodyIsKinematic = 2,
};

// Tag of a live body record; -1 after KdtBodyDestroy.
enum { kLokdBodyValidTag = 100, kLokdBodyDestroyedTag = -1 };

// Colours of the partitioner's walk.
enum { kLokdGraphNodeWhite = 0, kLokdGraphNodeGrey = 1, kLokdGraphNodeBlack = 2 };

// The partitioner's node of a body.
struct LokdGraphNode {
    int color;              // kLokdGraphNode*
    int depth;              // depth of the walk that reached the body
    int spare;              // -1
    int groupPartition;     // 0 at reset
    LokdBody *mergeRoot;    // the body itself unless its owner was merged into another part
};

struct alignas(16) LokdBody {
    KaMatrix4 transform;              // body frame in world; must stay the first field
    KaMatrix4 comRelativeInverse;     // inverse of the centre-of-mass frame in the body frame
    KaVector4 linearImpulse;          // N s, pending until packing folds it into the force
    KaVector4 angularImpulse;         // N m s, about the centre of mass
    KdtKorBody korBody;               // the solver part
    // What the partitioner reads and writes of every body it walks, next to
    // the solver part's partition index and solver group at its end: 68
    // bytes, two cache lines, instead of four spread over the record. Keep
    // them together.
    int partition;                    // partition of the last step; -1 when disabled
    int flag;                         // partitioner scratch mark; 0 between steps
    int enabledTime;                  // -1 while disabled, else packings since enabled
    int stateFlags;                   // kLokdBodyIs*
    LokdConstraintNode *constraints;  // attached enabled constraints
    LokdBody *enabledNext;            // the world's list of enabled bodies
    LokdGraphNode node_data;

    int hasComOffset;                 // 1 once a centre-of-mass relative transform was set
    int impulsePending;
    LokdWorld *world;                 // null outside a world
    LokdBody *next;                   // the world's list of all bodies
    LokdBody **prevLink;
    LokdBody **enabledPrevLink;
    void *userData;                   // owner
    const char *name;                 // for diagnostics; not owned
    KaReal mass;                      // kg
    KaReal velocityThreshold;         // automatic disabling, compared with squared magnitudes
    KaReal angularVelocityThreshold;
    KaReal accelerationThreshold;
    KaReal angularAccelerationThreshold;
    int aliveWindow;                  // packings before the body may be disabled
    LokdBodyLink *namedBy;            // every constraint slot holding the body, enabled or not
    LokdFrictionDirectionCallback frictionDirectionCallback;
    void *frictionDirectionData;
    KaReal safeTime;                  // s, largest step the body tolerates
    KaVector3 lastForce;              // force and torque accumulated for the previous step
    KaVector3 lastTorque;
};

// ---------------------------------------------------------------------------
// Creation and destruction

// Takes a body from the world's body pool and inserts it (KdtWorldInsertBody);
// the body starts disabled. Null world: debug fatal; null result. Full pool:
// null, nothing inserted.
LokdBodyID KdtBodyCreate(LokdWorldID world);
// Takes a body record from a pool and gives it its defaults, outside any world.
// A pool that gives no record: debug warning "KdtBodyCreate: Body Pool Too
// Small." and null.
LokdBodyID KdtBodyCreateInPool(LokPool *pool);
// Marks the body destroyed (tag -1) and gives it back to the pool. A body still
// in a world is removed from it first (debug: fatal level 3 before that). Every
// constraint that names the body lets go of it (KdtConstraintReleaseBody),
// enabled or not, whichever pool holds it (the body's namedBy list). Enabled
// constraints other than contacts still holding the body are reported in both
// configurations: "KdtBodyDestroy: body <name> is destroyed while <n> enabled
// constraint(s) (<first> first) still hold it; they let go of it.\n" at level 0.
void KdtBodyDestroy(LokdBodyID body, LokPool *pool);
// Removes the body from its world and gives it back to that world's pool.
void KdtBodyDestroyInWorld(LokdBodyID body);
// Not implemented: creates a fresh body in the world, copies nothing and
// reports the fatal error "KdtBodyCopy: NOT YET IMPLEMENTED." in every
// configuration; returns the fresh body when the fatal handler returns.
LokdBodyID KdtBodyCopy(LokdBodyID body, LokdWorldID world);
// Disables the body when enabled, then restores every default (mass 1, inertia
// 0.4 x identity, identity frames, zero dynamics, process default thresholds).
// World membership, list links and solver group stay.
void KdtBodyReset(LokdBodyID body);
// Zeroes forces, momenta, velocities, accelerations, impulses and last forces.
// Returns nonzero (and restarts enabledTime at 0) for an enabled dynamic body;
// otherwise enabledTime becomes -1 for a non-dynamic body and the result is 0.
int KdtBodyResetDynamics(LokdBodyID body);

// The motion a step integrates: the centre-of-mass frame follows the
// quaternion, which the step turns, and the body frame follows the
// centre-of-mass frame. A body placed through its body frame takes the
// quaternion again from the matrix (one rounding); a snapshot that keeps
// this record puts back the very state the uninterrupted run goes on from.
// The accelerations are the last step's: the next step's automatic
// disabling reads them with the velocities (KdtBodyIsMoving), so a body
// slow but still settling, given back with none, would be disabled there
// where the uninterrupted run keeps it moving.
struct LokdBodyMotion {
    KaMatrix4 transform;
    KaMatrix4 comTransform;
    KaVector4 quaternion;
    KaVector3 linearVelocity;      // of the centre of mass, m/s
    KaVector3 angularVelocity;     // rad/s
    KaVector3 linearAcceleration;  // m/s^2
    KaVector3 angularAcceleration; // rad/s^2
};
void KdtBodyGetMotion(LokdBodyID body, LokdBodyMotion *out);
// Puts a motion taken by KdtBodyGetMotion back, bit for bit; the caller
// moves what follows the body frame (collision models). Values that are not
// finite are refused with the warning of kdtfinite.h; the body stays as it
// was.
void KdtBodySetMotion(LokdBodyID body, const LokdBodyMotion *in);

// ---------------------------------------------------------------------------
// Getters (vectors are copied into the caller's storage)

LokdWorldID KdtBodyGetWorld(LokdBodyID body);
int KdtBodyGetPartition(LokdBodyID body);
int KdtBodyGetLastPartitionIndex(LokdBodyID body);       // no debug check
KaReal *KdtBodyGetTransformPtr(LokdBodyID body);         // address of `transform`
void KdtBodyGetTransform(LokdBodyID body, KaMatrix4 out);
KaReal *KdtBodyGetCOMTransformPtr(LokdBodyID body);      // no debug check
void *KdtBodyGetUserData(LokdBodyID body);
KaReal KdtBodyGetMass(LokdBodyID body);
// The 3x3 world-frame inertia tensor (kg m^2) as the last step left it.
void KdtBodyGetInertiaTensor(LokdBodyID body, KaMatrix3 out);
void KdtBodyGetPosition(LokdBodyID body, KaVector3 out);  // origin of the body frame
void KdtBodyGetQuaternion(LokdBodyID body, KaVector4 out); // (w, x, y, z) of the centre-of-mass frame
void KdtBodyGetOrientation(LokdBodyID body, KaMatrix3 out); // rotation of `transform`
void KdtBodyGetLinearVelocity(LokdBodyID body, KaVector3 out);
KaReal *KdtBodyGetLinearVelocityPtr(LokdBodyID body);
void KdtBodyGetAngularVelocity(LokdBodyID body, KaVector3 out);
KaReal *KdtBodyGetAngularVelocityPtr(LokdBodyID body);
void KdtBodyGetLinearAcceleration(LokdBodyID body, KaVector3 out);
void KdtBodyGetAngularAcceleration(LokdBodyID body, KaVector3 out);
void KdtBodyGetFastSpinAxis(LokdBodyID body, KaVector3 out); // in the centre-of-mass frame
KaReal KdtBodyGetLinearVelocityDamping(LokdBodyID body);
KaReal KdtBodyGetAngularVelocityDamping(LokdBodyID body);
void KdtBodyGetForce(LokdBodyID body, KaVector3 out);
void KdtBodyGetTorque(LokdBodyID body, KaVector3 out);
void KdtBodyGetLastForces(LokdBodyID body, KaVector3 force, KaVector3 torque);
int KdtBodyGetEnabledTime(LokdBodyID body);
// The centre-of-mass frame in the body frame (inverse of the stored inverse).
void KdtBodyGetCenterOfMassRelativeTransform(LokdBodyID body, KaMatrix4 out);
void KdtBodyGetCenterOfMassPosition(LokdBodyID body, KaVector3 out); // world point
KaReal KdtBodyGetSafeTime(LokdBodyID body);
int KdtBodyGetSolverGroup(LokdBodyID body);              // no debug check
int KdtBodyIsEnabled(LokdBodyID body);
int KdtBodyIsDynamic(LokdBodyID body);
int KdtBodyIsKinematic(LokdBodyID body);
int KdtBodyIsFrozen(LokdBodyID body);
int KdtBodyIsFastSpinAxisEnabled(LokdBodyID body);
int KdtBodyIsSphericalInertiaEnabled(LokdBodyID body);   // no debug check
// Head of the world's list of all bodies (null world: debug fatal, null) and
// the next body of that list.
LokdBodyID KdtBodyGetFirst(LokdWorldID world);
LokdBodyID KdtBodyGetNext(LokdBodyID body);

// Derived kinematics of a world point of the body; a null body gives zero.
// Velocity: v + w x r; acceleration: a + w x (w x r) + alpha x r; r = point - centre of mass.
void KdtBodyGetVelocityAtPoint(LokdBodyID body, const KaVector3 point, KaVector3 out);
void KdtBodyGetAccelerationAtPoint(LokdBodyID body, const KaVector3 point, KaVector3 out);
// 0.5 (m |v|^2 + w . I w) in joules with the world-frame tensor; 0 for a null body.
KaReal KdtBodyGetKineticEnergy(LokdBodyID body);

// ---------------------------------------------------------------------------
// Simple setters

void KdtBodySetUserData(LokdBodyID body, void *userData);
void KdtBodySetLinearVelocity(LokdBodyID body, KaReal x, KaReal y, KaReal z);
void KdtBodySetAngularVelocity(LokdBodyID body, KaReal x, KaReal y, KaReal z);
void KdtBodySetLinearVelocityDamping(LokdBodyID body, KaReal damping);
void KdtBodySetAngularVelocityDamping(LokdBodyID body, KaReal damping);
// Refuses a value that is not finite (kdtfinite.h), as the setters above do.
void KdtBodySetSafeTime(LokdBodyID body, KaReal seconds);
void KdtBodySetSolverGroup(LokdBodyID body, int group);  // no debug check
// Ignored while the body is disabled (enabledTime stays -1).
void KdtBodySetEnabledTime(LokdBodyID body, int steps);
void KdtBodySetSphericalInertiaEnabled(LokdBodyID body, int enabled); // no debug check
void KdtBodySetNoFastSpinAxis(LokdBodyID body);
void KdtBodySetFrictionDirectionCallback(LokdBodyID body, LokdFrictionDirectionCallback callback,
                                         void *data); // no debug check
// Bodies of every world that have a friction direction callback now (the
// bridge runs its pair tests and responses in one wave only while none has).
long KdtBodyGetFrictionCallbackCount(void);
void KdtBodyResetVelocityAndAcceleration(LokdBodyID body);

// ---------------------------------------------------------------------------
// Automatic disabling. Thresholds are compared with squared magnitudes
// ((m/s)^2, (rad/s)^2, (m/s^2)^2, (rad/s^2)^2); the alive window counts steps.
// Their debug check reports a null body as "Invalid LokdWorldID detected in ...".
// Setters return 0; a threshold that is not finite is refused (kdtfinite.h)
// and, for the defaults, leaves all five unchanged.

KaReal KdtBodyGetAutoDisableVelocityThreshold(LokdBodyID body);
KaReal KdtBodyGetAutoDisableAngularVelocityThreshold(LokdBodyID body);
KaReal KdtBodyGetAutoDisableAccelerationThreshold(LokdBodyID body);
KaReal KdtBodyGetAutoDisableAngularAccelerationThreshold(LokdBodyID body);
int KdtBodyGetAutoDisableAliveWindow(LokdBodyID body);
int KdtBodySetAutoDisableVelocityThreshold(LokdBodyID body, KaReal threshold);
int KdtBodySetAutoDisableAngularVelocityThreshold(LokdBodyID body, KaReal threshold);
int KdtBodySetAutoDisableAccelerationThreshold(LokdBodyID body, KaReal threshold);
int KdtBodySetAutoDisableAngularAccelerationThreshold(LokdBodyID body, KaReal threshold);
int KdtBodySetAutoDisableAliveWindow(LokdBodyID body, int steps);
// Process-wide defaults (0.02, 0.001, 0.002, 0.002, 10) that KdtBodyReset
// copies into a body. The getter skips null outputs.
void KdtBodySetDefaultAutoDisableParameters(KaReal velocity, KaReal angularVelocity,
                                            KaReal acceleration, KaReal angularAcceleration,
                                            int aliveWindow);
void KdtBodyGetDefaultAutoDisableParameters(KaReal *velocity, KaReal *angularVelocity,
                                            KaReal *acceleration, KaReal *angularAcceleration,
                                            int *aliveWindow);
// True when the body moves beyond any threshold (strictly) or was enabled for
// fewer steps than its alive window.
int KdtBodyIsMoving(LokdBodyID body);

// ---------------------------------------------------------------------------
// Forces and impulses (world frame, applied at the centre of mass unless a
// point is given; points are world points unless named local)

void KdtBodyAddForce(LokdBodyID body, KaReal fx, KaReal fy, KaReal fz);
void KdtBodyAddForceAtPosition(LokdBodyID body, KaReal fx, KaReal fy, KaReal fz,
                               KaReal px, KaReal py, KaReal pz);
// The point is given in the body frame.
void KdtBodyAddForceAtLocalPosition(LokdBodyID body, KaReal fx, KaReal fy, KaReal fz,
                                    KaReal px, KaReal py, KaReal pz);
void KdtBodyAddTorque(LokdBodyID body, KaReal tx, KaReal ty, KaReal tz);
void KdtBodyAddImpulse(LokdBodyID body, KaReal jx, KaReal jy, KaReal jz);
void KdtBodyAddImpulseAtPosition(LokdBodyID body, KaReal jx, KaReal jy, KaReal jz,
                                 KaReal px, KaReal py, KaReal pz);
// Moves force and torque into the last-force record and empties the
// accumulators and the solver's constraint force and torque.
void KdtBodyResetForces(LokdBodyID body);

// ---------------------------------------------------------------------------
// Pose, mass and inertia

// Takes the matrix as the body frame (an invalid rotation warns in debug and
// is still taken) and updates the centre-of-mass frame.
void KdtBodySetTransform(LokdBodyID body, const KaMatrix4 tm);
// As KdtBodySetTransform, but every attached constraint other than a contact
// keeps its world attachment position and axes across the move.
void KdtBodySetTransformAndUpdateConstraintAttachments(LokdBodyID body, const KaMatrix4 tm);
void KdtBodySetPosition(LokdBodyID body, KaReal x, KaReal y, KaReal z);
void KdtBodySetOrientation(LokdBodyID body, const KaMatrix3 rotation);
// Rotation of the body frame from a quaternion (w, x, y, z); a non-unit one is
// normalised (warning in debug), a zero one is used as given (warning in debug).
void KdtBodySetQuaternion(LokdBodyID body, KaReal w, KaReal x, KaReal y, KaReal z);
// Moves the body to the pose tm over dt seconds: sets the pose and the linear
// and angular velocities that reach it, and wakes the body when they are not
// zero. A frozen body is refused; dt <= 0 gives zero velocities; both warn at
// level 12 in every configuration.
void KdtBodyMoveTo(LokdBodyID body, const KaMatrix4 tm, KaReal dt);
void KdtBodySetMass(LokdBodyID body, KaReal mass);
// Sets the mass and scales the inertia tensors by the ratio of new to old mass,
// keeping each tensor in its own frame.
void KdtBodySetMassAndScaleInertia(LokdBodyID body, KaReal mass);
// Inertia tensor (kg m^2) in the centre-of-mass frame; also taken as the world
// tensor until the next step recomputes it.
void KdtBodySetInertiaTensor(LokdBodyID body, const KaMatrix3 inertia);
void KdtBodySetSphericalInertiaTensor(LokdBodyID body, KaReal inertia);
// The centre-of-mass frame relative to the body frame (translation in metres);
// rotations are accepted but reported as not fully supported.
void KdtBodySetCenterOfMassRelativeTransform(LokdBodyID body, const KaMatrix4 tm);
// Axis (world frame) about which the solver treats fast spin; stored unit
// length in the centre-of-mass frame. The Rel form takes it in that frame.
void KdtBodySetFastSpinAxis(LokdBodyID body, KaReal x, KaReal y, KaReal z);
void KdtBodySetFastSpinAxisRel(LokdBodyID body, KaReal x, KaReal y, KaReal z);

// ---------------------------------------------------------------------------
// Enable state

// A dynamic body restarts its enabled time at 0; when it was disabled and is
// in a world it is linked into the enabled list and the world's enable
// callback runs. Bodies that are not dynamic are left alone.
void KdtBodyEnable(LokdBodyID body);
void KdtBodyEnableWithoutCallback(LokdBodyID body);
// Unlinks an enabled body of a world from the enabled list (disable callback),
// clears its partition node; partition and enabled time become -1.
void KdtBodyDisable(LokdBodyID body);
void KdtBodyDisableWithoutCallback(LokdBodyID body);
// Enables a dynamic body; a frozen or kinematic one wakes the dynamic bodies
// of its constraints instead.
void KdtBodyWakeUp(LokdBodyID body);
void KdtBodyFreeze(LokdBodyID body);
void KdtBodyUnFreeze(LokdBodyID body);
void KdtBodyKinematic(LokdBodyID body);
void KdtBodyMakeDynamic(LokdBodyID body);

// Nonzero for a non-null body whose tag is 100.
int KdtBodyIsValid(LokdBodyID body);

// Constraints attached to a body (the enabled ones, in its list).
typedef void (*LokdConstraintVisitor)(LokdConstraintID constraint, void *data);
// Calls fn once for each attached constraint not yet visited, marking it
// visited before the call; every mark is cleared afterwards.
void KdtBodyForAllConstraints(LokdBodyID body, LokdConstraintVisitor fn, void *data);
// Disables every attached constraint, which empties the body's list.
void KdtBodyDisableConstraints(LokdBodyID body);
// Disables and destroys every attached constraint.
void KdtBodyDestroyConstraints(LokdBodyID body);

#endif
