#ifndef KDTCONSTRAINT_H
#define KDTCONSTRAINT_H

#include "kaglobals/include/kapool.h"
#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstraintfriction.h"
#include "kdt/src/kdttypes.h"

// Generic constraints: the header shared by every constraint type and by
// contacts. A constraint is one pool record (LokdBaseConstraint) whose type
// data follows the header; its handle, LokdConstraintID, is a plain pointer to
// the record. This header defines the record, its creation, reset and
// destruction, enabling (linking into the world's enabled list and into each
// body's constraint list), the body slots, the attachment frames and the
// per-body result forces.
//
// Frames: an attachment frame is a KaMatrix4 expressed in the centre-of-mass
// frame of its slot's body (in world coordinates for an empty slot): rows 0, 1
// and 2 are the primary, secondary and normal axes, row 3 the position; points
// are row vectors (world = local x R + t). Lengths in metres, forces in
// newtons, torques in newton metres.
//
// Debug configuration: every operation that takes a constraint reports a null
// one as the fatal error "Invalid LokdConstraintID detected in %s().\n"; slot
// accessors report a slot above 5 as "Invalid body index detected in %s().\n".
// The release configuration checks nothing. In both configurations attachment
// positions and axes that are not finite are refused with the warning of
// kdtfinite.h, leaving the constraint as it was.

struct KdtKorBody;
struct KdtKorInput;
struct LokdConstraintParameters;
struct LokdBaseConstraint;
struct LokdBclHeader;

enum {
    kLokdConstraintMaxBodies = 6, // body slots of a record
    // Rows any build writes at most, the size of the per-row arrays. A build
    // that would need more (an A2P3 joint with all five limits at a stop while
    // locked, two rows each, and six friction members: 17) leaves out its last
    // friction rows, as it does beyond its type's maxRows.
    kLokdConstraintMaxRows = 16,
    // Alignment of the records in the constraint pools, in bytes: a record
    // starting on a cache line keeps the partitioner's fields of a two-slot
    // constraint on two lines (three for most other starts).
    kLokdConstraintRecordAlignment = 64,
};

// End marker written after the last row force.
#define kLokdRowForceEndMarker 4294967295.0

// Type of the row builder: appends the constraint's rows to the partition's
// input and returns how many (0 drops the constraint for this step).
typedef int (*LokdRowBuilder)(KdtKorInput *input, LokdBclHeader *header,
                              LokdConstraintParameters *parameters);
typedef void (*LokdSetBodiesCallback)(LokdConstraintID constraint, LokdBody *body0, LokdBody *body1);
typedef void (*LokdSetAxisCallback)(LokdConstraintID constraint, KaReal x, KaReal y, KaReal z);

// The part of the record the row builders see; its address is the row
// builder's second argument. The type data follows the whole record
// (KdtConstraintGetTypeData).
struct LokdBclHeader {
    // The partitioner's fields come first: they continue those at the start
    // of LokdBaseConstraint (see there).
    int bodyCount;                                // used slots: 2, 4 or 6
    int gflag;                                    // 1 while waiting to be packed
    int typeId;                                   // LokdConstraintTypeId; -1 once destroyed
    int maxRows;                                  // most rows the builder adds; -1 until typed
    KdtKorBody *solverBody[kLokdConstraintMaxBodies]; // dynamic body of an enabled constraint
    // What packing and unpacking read and write of a contact, on three lines
    // (the fourth to sixth of a record that starts on one): the row flags
    // (cleared by every build, read by the next step's contact matching),
    // the first slots' centre-of-mass frames and velocities and the first
    // rows' relaxed marks that its builder reads, and the flag unpacking
    // tests. Each array's first entries are the ones a contact uses; the
    // unused rest and the quaternions fill the lines around them.
    KaReal *orientation[kLokdConstraintMaxBodies];    // the body's quaternion (w, x, y, z)
    bool proportionalFriction;                        // a proportional friction member is enabled
    int rowFlags[kLokdConstraintMaxRows];             // result flags of the last step
    KaReal *comFrame[kLokdConstraintMaxBodies];       // the body's comTransform
    KaReal *bodyVelocity[kLokdConstraintMaxBodies];   // linear velocity; angular follows it
    int rowRelaxed[kLokdConstraintMaxRows];
    LokdConstraintFriction friction[6];               // 0-2 linear axes, 3-5 angular axes
    // The first row results unpacking writes, each array starting a line
    // (the 13th and 15th) where the record does.
    KaReal rowForce[kLokdConstraintMaxRows + 1];      // last step's row forces, then the end marker
    KaReal rowError[kLokdConstraintMaxRows];          // last step's position errors
    // What the joints' builders read and the contact's does not.
    KaMatrix4 attachment[kLokdConstraintMaxBodies];
    KaReal rowCompliance[kLokdConstraintMaxRows];     // 1 / stiffness; 0 rigid
    KaReal rowDamping[kLokdConstraintMaxRows];
    KaReal rowLoss[kLokdConstraintMaxRows];
    KaReal rowMinForce[kLokdConstraintMaxRows];
    KaReal rowMaxForce[kLokdConstraintMaxRows];
};

// The constraint's node in the partitioner's graph (meaning owned by the
// partitioner): colour 0 white, 1 placed, 2 cross; first and second partition
// touched (-1 none); group; coupling iterations.
struct LokdConstraintPartitionData {
    int color;
    int partition;
    int secondPartition;
    int pgroup;
    int couplingIterations;
};

struct LokdBaseConstraint {
    // What the partitioner reads and writes of every constraint it walks,
    // together at the start of the record and followed by the head of bclH
    // (slot count, packing mark, solver bodies), with the row builder, type
    // and row bound that the step and packing read next to them: a two-slot
    // constraint's fields lie within the first 120 bytes, two cache lines
    // where the record starts on one, instead of five lines spread over the
    // record. Keep them together.
    LokdConstraintPartitionData partitionData;
    int visited;
    int singleBody;
    int weak;                               // bit 0: weak for one step; bit 1: weak until changed
    LokdRowBuilder rowBuilder;
    LokdBody *body[kLokdConstraintMaxBodies];  // null: the fixed world
    LokdBclHeader bclH;
    // Bookkeeping no step reads.
    LokdWorld *world;                       // bound world, or null
    LokdBaseConstraint *next;               // enabled list of the world
    LokdConstraintNode *bodyNode[kLokdConstraintMaxBodies];
    LokdBodyLink bodyLink[kLokdConstraintMaxBodies]; // slot i in body[i]'s namedBy list
    LokdSetBodiesCallback setBodiesCallback;
    LokdSetAxisCallback setAxisCallback;
    int limitCount;                         // LokdcLimit records at the start of the type data
    void *userData;
    const char *name;
    // The slots' results unpacking writes: the first two slots' forces and
    // torques each on one line (the 43rd and 46th where the record starts on
    // one).
    // On the slot's body in the last step. force[s][3] (the solver leaves it
    // 0) keeps the joint's last pull along its arm (N, the force's component
    // towards the attachment point), the stiffness the joint's build gives
    // the body's turn: a dynamics reset clears the force and leaves the pull,
    // so that the next step does not integrate a taut joint explicitly; a
    // step the joint sits out, a disable and a full reset clear it too.
    KaVector4 force[kLokdConstraintMaxBodies];
    KaVector4 torque[kLokdConstraintMaxBodies];
    // Last, on the line where a contact's own data starts: the collision
    // response tests it (enabled or not) beside the data it writes.
    LokdBaseConstraint **prev;              // address of the pointer to this one; null: not linked
};

// --- creation, reset, destruction ---------------------------------------

// Takes a record from the pool and initialises the generic header (2 slots,
// maxRows -1, friction reset, not linked, no world). A full pool gives null and,
// in the debug configuration, a level-0 warning with the records in use.
LokdConstraintID ConstraintCreate(LokPool *pool);
// ConstraintCreate on the world's constraint pool, then counts the constraint
// into the world and binds it; null (and the warning) when the pool is full.
LokdConstraintID ConstraintCreateInWorld(LokdWorld *world);
// The generic part of every type's reset: rows rigid and unbounded, friction
// reset, unlocked, bodies and frames of the used slots cleared, results cleared.
void BaseConstraintReset(LokdConstraintID constraint);
// Clears the last step's forces, row results, limit positions and the
// per-step friction values.
void KdtConstraintResetDynamics(LokdConstraintID constraint);

// The last step's results of a constraint, exactly what
// KdtConstraintResetDynamics clears: the forces and torques on its bodies
// (which the next build turns into its taut joints' pull stiffness), the row
// forces, errors and flags, the limits' last positions and the friction
// members' per-step values. A snapshot that keeps them lets a restored run
// continue as the uninterrupted one does; one that drops them steps a taut
// joint explicitly for a step.
enum { kLokdConstraintDynamicsMaxLimits = 8 };
struct LokdConstraintDynamics {
    KaVector4 force[kLokdConstraintMaxBodies];
    KaVector4 torque[kLokdConstraintMaxBodies];
    KaReal rowForce[kLokdConstraintMaxRows + 1];
    KaReal rowError[kLokdConstraintMaxRows];
    int rowFlags[kLokdConstraintMaxRows];
    int limitCount; // limits held below (the constraint's, at most the maximum)
    KaReal limitPosition[kLokdConstraintDynamicsMaxLimits];
    KaReal limitPreviousPosition[kLokdConstraintDynamicsMaxLimits];
    int frictionLastStepRow[6];
    KaReal frictionMaxForce[6];
};
// Copies the constraint's last step's results into *out.
void KdtConstraintGetDynamics(LokdConstraintID constraint, LokdConstraintDynamics *out);
// Puts results taken by KdtConstraintGetDynamics back (the slots and limits
// the constraint has; a proportional friction member's limit only). Values
// that are not finite are refused with the warning of kdtfinite.h, leaving
// the constraint as it was.
void KdtConstraintSetDynamics(LokdConstraintID constraint, const LokdConstraintDynamics *in);
// Uncounts the constraint from its world and returns it to the world's pool.
void KdtConstraintDestroy(LokdConstraintID constraint);
// Disables the constraint if needed, marks it destroyed (type id -1) and gives
// it back to the pool; a destroyed constraint is left alone.
void KdtConstraintDestroyInPool(LokdConstraintID constraint, LokPool *pool);
int KdtConstraintGetTypeId(LokdConstraintID constraint);
// Address of the type data that follows the header.
void *KdtConstraintGetTypeData(LokdConstraintID constraint);
// Sets the partitioner's node to its idle state (white, no partitions).
void KdtConstraintResetPartitionData(LokdConstraintID constraint);

// --- state, world, iteration ---------------------------------------------

// Links the constraint into its world's enabled list and each used slot's
// body list; does nothing when already enabled. A constraint without a body in
// slots 0 and 1 stays disabled (level-12 warning in the debug configuration);
// so does one whose body links cannot be allocated (warning "KdtConstraintEnable:
// out of memory for the body links of constraint <name>; it stays disabled.").
void KdtConstraintEnable(LokdConstraintID constraint);
// Unlinks it from the world and the bodies; nothing when disabled.
void KdtConstraintDisable(LokdConstraintID constraint);
int KdtConstraintIsEnabled(LokdConstraintID constraint);
// Enables every dynamic body of the used slots.
void KdtConstraintEnableBodies(LokdConstraintID constraint);
// When a used slot holds an awake dynamic body or a kinematic one, enables
// every dynamic body of the constraint.
void KdtConstraintWakeBodies(LokdConstraintID constraint);
LokdWorld *KdtConstraintGetWorld(LokdConstraintID constraint);
LokdConstraintID KdtConstraintGetFirst(LokdWorld *world);
LokdConstraintID KdtConstraintGetNext(LokdConstraintID constraint);
int KdtConstraintIsWeak(LokdConstraintID constraint);
void KdtConstraintSetWeak(LokdConstraintID constraint, int weak);
void *KdtConstraintGetUserData(LokdConstraintID constraint);
void KdtConstraintSetUserData(LokdConstraintID constraint, void *userData);

// --- bodies ----------------------------------------------------------------

// Puts a body (null: the world) into a slot (0-5), re-expressing the slot's
// attachment frame so that it stays where it is in the world. A body already
// in the other of slots 0 and 1 is refused: nothing changes (debug: fatal,
// release: warning level 0, "A constraint's bodies cannot be the same body!\n").
void KdtConstraintSetBody(LokdConstraintID constraint, int slot, LokdBody *body);
// Through the type's set-bodies callback; the same body twice is refused as
// above. Also refused, with nothing changed, in both configurations (debug:
// fatal, release: warning level 0, "KdtConstraintSetBodies: ..."): an enabled
// constraint, two null bodies, two bodies not in one world (or both in none),
// a body in another world than the constraint's.
void KdtConstraintSetBodies(LokdConstraintID constraint, LokdBody *body0, LokdBody *body1);
// The default set-bodies callback: slots 0 and 1 together; the same body
// twice is refused as above. Debug configuration: fatal when enabled, when
// both bodies are null, or when they are not in the same world.
void ConstraintSetBodies(LokdConstraintID constraint, LokdBody *body0, LokdBody *body1);
// True unless both are the same (non-null) body, which it reports as above.
bool KdtConstraintCheckDistinctBodies(const LokdBody *body0, const LokdBody *body1);
// Empties every slot that holds the body (the attachment stays where it is in
// the world). An enabled constraint stays enabled while slot 0 or 1 still
// holds a body, and is disabled otherwise. Called when a body is destroyed.
void KdtConstraintReleaseBody(LokdConstraintID constraint, const LokdBody *body);
LokdBody *KdtConstraintGetBody(LokdConstraintID constraint, int slot);
// Writes body (null: none) into the slot's entry of the body array and moves
// the slot from its old body's namedBy list to the new one's; nothing else
// (no frame conversion, no cached pointers, no checks). Every write of a
// record's body array goes through it, so that a body always finds the
// constraints that name it.
void KdtConstraintLinkSlotBody(LokdConstraintID constraint, int slot, LokdBody *body);
// Copies the force (N) or torque (N m) applied to the slot's body in the last step.
void KdtConstraintGetForce(LokdConstraintID constraint, int slot, KaVector3 out);
void KdtConstraintGetTorque(LokdConstraintID constraint, int slot, KaVector3 out);

// --- attachment positions (metres) -----------------------------------------

// World point, stored in the slot body's centre-of-mass frame.
void KdtConstraintBodySetPosition(LokdConstraintID constraint, int slot, KaReal x, KaReal y, KaReal z);
// Point in the body's own frame, carried into its centre-of-mass frame.
void KdtConstraintBodySetPositionRel(LokdConstraintID constraint, int slot, KaReal x, KaReal y, KaReal z);
// Point already in the centre-of-mass frame, stored as given.
void KdtConstraintBodyCOMSetPositionRel(LokdConstraintID constraint, int slot, KaReal x, KaReal y, KaReal z);
// Contacts: the contact position; others: the world point for slots 0 and 1.
void KdtConstraintSetPosition(LokdConstraintID constraint, KaReal x, KaReal y, KaReal z);
void KdtConstraintBodyGetPosition(LokdConstraintID constraint, int slot, KaVector3 out);
void KdtConstraintBodyGetPositionRel(LokdConstraintID constraint, int slot, KaVector3 out);
void KdtConstraintBodyCOMGetPositionRel(LokdConstraintID constraint, int slot, KaVector3 out);
// Contacts: the contact position; others: slot 1's attachment in the world.
void KdtConstraintGetPosition(LokdConstraintID constraint, KaVector3 out);

// --- attachment axes (unit directions; others are normalised with a warning) ---

// Through the type's set-axis callback.
void KdtConstraintSetAxis(LokdConstraintID constraint, KaReal x, KaReal y, KaReal z);
// The default set-axis callback: one world primary axis for every used slot,
// secondary and normal completed to a right-handed frame.
void BaseConstraintSetAxis(LokdConstraintID constraint, KaReal x, KaReal y, KaReal z);
void KdtConstraintBodySetAxis(LokdConstraintID constraint, int slot, KaReal x, KaReal y, KaReal z);
// As above, the axis in the slot's centre-of-mass frame.
void KdtConstraintBodySetAxisRel(LokdConstraintID constraint, int slot, KaReal x, KaReal y, KaReal z);
// World primary and secondary axes of one slot; normal = primary x secondary.
void KdtConstraintBodySetAxes(LokdConstraintID constraint, int slot, KaReal px, KaReal py, KaReal pz,
                              KaReal sx, KaReal sy, KaReal sz);
void KdtConstraintBodySetAxesRel(LokdConstraintID constraint, int slot, KaReal px, KaReal py, KaReal pz,
                                 KaReal sx, KaReal sy, KaReal sz);
// Slots 0 and 1; a universal joint also keeps the cosine between the two axes.
void KdtConstraintSetAxes(LokdConstraintID constraint, KaReal px, KaReal py, KaReal pz,
                          KaReal sx, KaReal sy, KaReal sz);
// Contacts: the normal; others: slot 1's primary axis in the world.
void KdtConstraintGetAxis(LokdConstraintID constraint, KaVector3 out);
void KdtConstraintGetAxes(LokdConstraintID constraint, KaVector3 primary, KaVector3 secondary);
void KdtConstraintBodyGetAxis(LokdConstraintID constraint, int slot, KaVector3 out);
void KdtConstraintBodyGetAxes(LokdConstraintID constraint, int slot, KaVector3 primary, KaVector3 secondary);
void KdtConstraintBodyGetAxesRel(LokdConstraintID constraint, int slot, KaVector3 primary, KaVector3 secondary);
// World frame of a slot's attachment: the attachment frame followed by the
// body's centre-of-mass transform (the attachment frame itself for an empty slot).
void KdtConstraintGetWorldFrame(LokdConstraintID constraint, int slot, KaMatrix4 out);

#endif
