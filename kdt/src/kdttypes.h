#ifndef KDTTYPES_H
#define KDTTYPES_H

// Handles and small shared records of the dynamics toolkit. Handles are plain
// pointers to pool records (bodies, constraints) or to the world record.

struct LokdBody;
struct LokdWorld;
struct LokdBaseConstraint;

typedef LokdBody *LokdBodyID;
typedef LokdWorld *LokdWorldID;
typedef LokdBaseConstraint *LokdConstraintID;

// One link of a body's list of attached, enabled constraints. Taken from the
// world's constraint node pool when a constraint is enabled and given back
// when it is disabled. `prevLink` holds the address of the pointer that points
// to this node (the previous node's `next` or the body's list head), so a node
// unlinks itself without walking the list.
struct LokdConstraintNode {
    LokdBaseConstraint *constraint;
    LokdConstraintNode *next;
    LokdConstraintNode **prevLink;
};

// One slot of a constraint record in the list of every constraint slot that
// holds a body, enabled or not, whichever pool holds the record: a body that
// is destroyed finds through it every constraint that still names it. Kept
// by the slot writes of kdtconstraint.cpp; `prevLink` as above (null: not
// linked).
struct LokdBodyLink {
    LokdBodyLink *next;
    LokdBodyLink **prevLink;
    LokdBaseConstraint *constraint;
};

// Called by the world when a body enters (KdtBodyEnable) or leaves
// (KdtBodyDisable) its enabled list.
typedef void (*LokdBodyCallback)(LokdBodyID body);

// Sets the friction direction of the contacts of one pair, given the body
// that carries the callback and the first contact of the pair's chain.
typedef void (*LokdFrictionDirectionCallback)(LokdBodyID body, LokdConstraintID firstContact);

#endif
