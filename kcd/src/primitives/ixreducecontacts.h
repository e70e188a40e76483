#ifndef IXREDUCECONTACTS_H
#define IXREDUCECONTACTS_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The last step the capsule and cylinder-plane pair tests share: the contacts they built in a
// local array (world frame) are reduced into the result about the result's
// normal (LokcContactSimplify, which needs the result's pair); the count it
// returns is stored, and a count above the result's capacity is warning 27
// with an empty context. Returns the touch flag, count > 0.
int LokcReduceLocalContacts(LokcIntersectResult *result, LokcContact *contacts, int count);

#endif
