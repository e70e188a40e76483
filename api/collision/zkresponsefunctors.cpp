/*
 * Collision-response callbacks that turn the contacts a collision query reports for a model pair
 * into solver contacts kept from step to step. The start functors give the pair its request and
 * clear pair->userData, which then holds the ID of the pair's first solver contact; the contacts
 * are chained through next. ZkResponseBody_Body::operator() rewrites that chain each step. It
 * reuses old contacts in order, creates new ones from the world when the chain runs out and
 * destroys leftovers. It also carries slip state from an old contact to a new one whose position
 * lies within the request's matching epsilon of the old anchor. answersAlone checks the same
 * inputs beforehand, and the End functor destroys the whole chain.
 */
#include "api/collision/zkresponsefunctors.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "api/collision/zkbridge.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/foundation/zkmessages.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtrelaxation.h"

namespace Zk {

namespace {

// Hands the pair its request and empties userData, so the pair's first response sees no contacts
// from an earlier step.
void startWithRequest(LokcModelPair *pair, LokcRequest *request)
{
    LokcHelloWithRequest(pair, request);
    pair->userData = nullptr;
}

// What a contact of the previous step leaves for the one that continues it.
struct MatchRecord {
    // Slip displacement, carried over only when the old contact was itself a continuation.
    KaReal slip[2];
    // Row flags and row 0's force, copied into a different contact that continues this one;
    // ScaledBoxFast reads that force to bound friction.
    int rowFlags[6];
    KaReal force0;
    // The old contact point in each root body's frame, compared against the new position by
    // within.
    KaVector3 anchor[2];
    KaVector3 direction;
    // The old contact itself, so a match onto the very same contact copies nothing.
    LokdContact *from;
    int state;
    // Set once a new contact claims the record, so each record serves at most one new contact.
    bool matched;
};

// p in the frame of body (world = local R + t): component j is row j of R
// dotted with p − t. The world point itself without a body.
void toBodyFrame(const LokdBody *body, const lsVec3 &p, KaVector3 out)
{
    if (!body) {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        return;
    }
    const KaReal *f = body->transform;
    const KaReal d[3] = {p[0] - f[12], p[1] - f[13], p[2] - f[14]};
    for (int j = 0; j < 3; ++j)
        out[j] = f[4 * j] * d[0] + f[4 * j + 1] * d[1] + f[4 * j + 2] * d[2];
}

// Per-axis test with strict inequality: with eps 0 nothing ever matches.
bool within(const KaVector3 a, const KaVector3 b, double eps)
{
    return std::fabs(a[0] - b[0]) < eps && std::fabs(a[1] - b[1]) < eps && std::fabs(a[2] - b[2]) < eps;
}

// A contact's constraint ID is the address of its header, the form the Kdt constraint calls take.
LokdContactID responseFunctorsIdOf(LokdContact *c) { return &c->header; }

// A missing body counts as not dynamic, so a pair still responds when only its other side can
// move.
bool responseFunctorsIsDynamic(LokdBody *body) { return body && KdtBodyIsDynamic(body); }

// The slip rows of the last solve: both linear friction rows built and
// neither held at a force bound.
bool hadSlipHistory(LokdContact *c)
{
    if (!(c->state & kLokdContactStateFrictionRows))
        return false;
    return !KdtConstraintRowForceLimitReached(responseFunctorsIdOf(c), 1) &&
           !KdtConstraintRowForceLimitReached(responseFunctorsIdOf(c), 2);
}

// Wakes the bodies while the contact still exists, then takes it out of the solve before
// destroying it.
void destroyContact(LokdContact *c, bool wake)
{
    if (wake)
        KdtConstraintWakeBodies(responseFunctorsIdOf(c));
    KdtConstraintDisable(responseFunctorsIdOf(c));
    KdtContactDestroy(responseFunctorsIdOf(c));
}

} // namespace

void ZkResponseStartBody_Body::operator()(ZkBridge *bridge, LokcModelPair *pair, LokcSpace, LokdWorldID,
                                          ZkResponsePair *)
{
    // Body-body pairs look up the request registered for the two models' request IDs; the sensor
    // functors below use the one stored in the response pair.
    startWithRequest(pair, bridge->getPartPartCollisionPairRequest(pair->model1->mRequestID,
                                                                   pair->model2->mRequestID));
}

void ZkResponseStart_Sensor_Body::operator()(ZkBridge *, LokcModelPair *pair, LokcSpace, LokdWorldID,
                                             ZkResponsePair *responsePair)
{
    startWithRequest(pair, responsePair->getRequest());
}

void ZkResponseStart_Sensor_Sensor::operator()(ZkBridge *, LokcModelPair *pair, LokcSpace, LokdWorldID,
                                               ZkResponsePair *responsePair)
{
    startWithRequest(pair, responsePair->getRequest());
}

void ZkResponseStart_Sensor_PS::operator()(ZkBridge *, LokcModelPair *pair, LokcSpace, LokdWorldID,
                                           ZkResponsePair *responsePair)
{
    startWithRequest(pair, responsePair->getRequest());
}

void ZkResponseEndBody_Body::operator()(ZkBridge *, LokcModelPair *pair, LokcSpace, LokdWorldID, ZkResponsePair *)
{
    // Destroys the whole chain; only enabled contacts wake their bodies, so disabled ones leave
    // sleeping bodies asleep.
    LokdContact *c = KdtContactFromConstraint(static_cast<LokdContactID>(pair->userData));
    while (c) {
        LokdContact *next = c->next;
        destroyContact(c, KdtConstraintIsEnabled(responseFunctorsIdOf(c)) != 0);
        c = next;
    }
    pair->userData = nullptr;
}

// True when operator() would rewrite only the pair's existing contacts in place, or would do
// nothing at all (no contacts and no chain, or no dynamic root). "In place" means no contact is
// created, destroyed or rebound, no friction-direction callback runs, no group has a null surface,
// and a contact material is found for every primitive pair.
bool ZkResponseBody_Body::answersAlone(ZkBridge *bridge, const LokcModelPair *pair, const LokcIntersectResult *result)
{
    LokdContact *head = KdtContactFromConstraint(static_cast<LokdContactID>(pair->userData));
    const int n = result->contactCount;
    // No contacts: last step's list is destroyed (shared pools), unless empty.
    if (n <= 0)
        return head == nullptr;
    LokdBody *o1 = ZkBridge::getModelBody(pair->model1);
    LokdBody *o2 = ZkBridge::getModelBody(pair->model2);
    LokdBody *r1 = ZkBridge::getMergeRootBody(o1);
    LokdBody *r2 = ZkBridge::getMergeRootBody(o2);
    if (!responseFunctorsIsDynamic(r1) && !responseFunctorsIsDynamic(r2))
        return true; // the call returns at once
    if ((o1 && o1->frictionDirectionCallback) || (o2 && o2->frictionDirectionCallback))
        return false;
    // Each collision contact reuses the next old contact as it stands.
    int listed = 0;
    // The old chain must hold exactly n contacts, each linked into the world's list and bound to
    // the current merge roots; anything else would make the operator create, destroy or rebind
    // contacts.
    for (LokdContact *c = head; c; c = c->next) {
        // (Enabling an enabled contact, one in the world's list, does nothing.)
        if (++listed > n || !c->header.prev || c->header.body[0] != r1 || c->header.body[1] != r2)
            return false;
    }
    if (listed != n)
        return false;
    // A group whose surface is not positive would take the operator's fatal-error path.
    for (int g = 0; g < result->groupCount; ++g)
        if (!(result->groups[g].surface > 0))
            return false;
    ZkMaterialTable *table = bridge->getMaterialTable();
    if (!table)
        return false;
    ZkCollisionGeometry *g1 = static_cast<ZkCollisionGeometry *>(pair->model1->mUserData);
    ZkCollisionGeometry *g2 = static_cast<ZkCollisionGeometry *>(pair->model2->mUserData);
    // A missing material pair would make the operator skip that contact with a fatal error.
    for (int k = 0; k < n; ++k) {
        const LokcContact &cc = result->contacts[k];
        ZkCollisionGeometry *c1 = cc.model1 ? static_cast<ZkCollisionGeometry *>(cc.model1->mUserData) : g1;
        ZkCollisionGeometry *c2 = cc.model2 ? static_cast<ZkCollisionGeometry *>(cc.model2->mUserData) : g2;
        ZkMaterial *mat1 = c1 ? c1->getMaterial(cc.index1) : nullptr;
        ZkMaterial *mat2 = c2 ? c2->getMaterial(cc.index2) : nullptr;
        if (!table->findContactMaterial(mat1, mat2))
            return false;
    }
    return true;
}

// Penetration is the negated separation, so a reported separation of -0.01 gives a penetration of
// 0.01. Each contact is written as a full, not weak, contact with its group index and its share of
// the surface.
void ZkResponseBody_Body::writeContact(LokdContactID contact, const LokcContact &cc, const ZkContactMaterial &material,
                                       double surface, int groupIndex)
{
    LokdContactSetNormal(contact, cc.normal[0], cc.normal[1], cc.normal[2]);
    LokdContactSetPosition(contact, cc.position[0], cc.position[1], cc.position[2]);
    LokdContactSetPenetration(contact, -cc.separation);
    LokdContactSetSurface(contact, surface);
    LokdContactSetWeakContact(contact, 0);
    LokdContactSetGroupIndex(contact, groupIndex);
    LokdContactSetParams(contact, material);
}

void ZkResponseBody_Body::operator()(ZkBridge *bridge, LokcModelPair *pair, LokcIntersectResult *result, LokcSpace,
                                     LokdWorldID world, ZkResponsePair *)
{
    LokdContact *head = KdtContactFromConstraint(static_cast<LokdContactID>(pair->userData));
    const int n = result->contactCount;
    // No contacts: the old chain goes without waking its bodies, unlike in the End functor.
    if (n <= 0) {
        for (LokdContact *c = head; c;) {
            LokdContact *next = c->next;
            destroyContact(c, false);
            c = next;
        }
        pair->userData = nullptr;
        return;
    }

    LokdBody *o1 = ZkBridge::getModelBody(pair->model1);
    LokdBody *o2 = ZkBridge::getModelBody(pair->model2);
    LokdBody *r1 = ZkBridge::getMergeRootBody(o1);
    LokdBody *r2 = ZkBridge::getMergeRootBody(o2);
    // Neither root can move: the old chain is kept untouched for a later step.
    if (!responseFunctorsIsDynamic(r1) && !responseFunctorsIsDynamic(r2))
        return;

    // Mass bounds for the proportional box models, filled on first need; high at 0 marks them
    // unset.
    KaReal low = std::numeric_limits<KaReal>::max();
    KaReal high = 0;

    // The pair counts as sliding when it has no old chain, or when any old contact lacked friction
    // rows or had a friction row at its force bound.
    bool sliding = head == nullptr;
    for (LokdContact *c = head; c && !sliding; c = c->next)
        sliding = !hadSlipHistory(c);

    // The snapshot is taken before reuse overwrites old contacts in place, because a new contact
    // may continue an old contact that was reused earlier in this loop. Old contacts beyond
    // kMaxMatchRecords cannot be matched.
    MatchRecord records[kMaxMatchRecords];
    int recordCount = 0;
    for (LokdContact *c = head; c && recordCount < kMaxMatchRecords; c = c->next) {
        MatchRecord &r = records[recordCount++];
        r.slip[0] = c->slipDisplacement[0];
        r.slip[1] = c->slipDisplacement[1];
        std::memcpy(r.rowFlags, c->header.bclH.rowFlags, sizeof r.rowFlags);
        r.force0 = c->header.bclH.rowForce[0];
        std::memcpy(r.anchor, c->anchor, sizeof r.anchor);
        std::memcpy(r.direction, c->direction, sizeof r.direction);
        r.from = c;
        r.state = c->state;
        r.matched = false;
    }

    ZkCollisionGeometry *g1 = static_cast<ZkCollisionGeometry *>(pair->model1->mUserData);
    ZkCollisionGeometry *g2 = static_cast<ZkCollisionGeometry *>(pair->model2->mUserData);
    ZkMaterialTable *table = bridge->getMaterialTable();
    // Without a request eps is 0, and within's strict test then matches nothing.
    const double eps = pair->request ? pair->request->contactMatchingEpsilon : 0;

    int group = -1;
    int leftInGroup = 0;
    double surface = 1.0;

    LokdContact *reuse = head;   // next contact of the old list
    LokdContact *last = nullptr; // last contact written
    LokdContact *first = nullptr;
    for (int k = 0; k < n; ++k) {
        const LokcContact &cc = result->contacts[k];

        // Groups are used in order, each covering its contactCount contacts, which share its
        // surface equally: surface 0.6 over 3 contacts gives 0.2 each. Empty groups are skipped,
        // and after the last group runs out its share stays. With no groups, group stays -1 and
        // surface stays 1.
        if (result->groupCount > 0) {
            while (leftInGroup <= 0 && group + 1 < result->groupCount) {
                ++group;
                const LokcContactGroup &g = result->groups[group];
                leftInGroup = g.contactCount;
                if (!(g.surface > 0)) {
                    ZkFatalError(0, "cannot handle null surface\n");
                    surface = 1.0;
                } else {
                    surface = g.contactCount > 1 ? g.surface / g.contactCount : g.surface;
                }
            }
            --leftInGroup;
        }

        // The geometries stamped into the contact own its primitive indices:
        // for a composite they are its children, whose materials hold (the
        // composite itself has no shape and no material).
        ZkCollisionGeometry *c1 = cc.model1 ? static_cast<ZkCollisionGeometry *>(cc.model1->mUserData) : g1;
        ZkCollisionGeometry *c2 = cc.model2 ? static_cast<ZkCollisionGeometry *>(cc.model2->mUserData) : g2;
        ZkMaterial *mat1 = c1 ? c1->getMaterial(cc.index1) : nullptr;
        ZkMaterial *mat2 = c2 ? c2->getMaterial(cc.index2) : nullptr;
        ZkContactMaterial *cm = table ? table->getContactMaterial(mat1, mat2) : nullptr;
        // The contact is skipped without consuming an old contact, so that old contact goes to the
        // next collision contact.
        if (!cm) {
            ZkFatalError(0, "ZkResponseBody_Body::operator () : Material not registered.\n");
            continue;
        }
        const LokdMaterialValues &values = cm->getData()->values;
        // Only materials that integrate slip or use ScaledBoxFast on some axis look for a
        // predecessor.
        bool slipTracking = cm->getIntegratedSlipDisplacement();
        for (int a = 0; a < kLokdFrictionAxisCount && !slipTracking; ++a)
            slipTracking = values.frictionModel[a] == kLokdFrictionModelScaledBoxFast;

        MatchRecord *match = nullptr;
        if (recordCount > 0 && slipTracking) {
            KaVector3 local[2];
            toBodyFrame(r1, cc.position, local[0]);
            toBodyFrame(r2, cc.position, local[1]);
            // Takes the first unclaimed record whose anchor lies within eps, on every axis, of the
            // new position in either root's frame.
            for (int i = 0; i < recordCount; ++i) {
                MatchRecord &r = records[i];
                if (!r.matched && (within(r.anchor[0], local[0], eps) || within(r.anchor[1], local[1], eps))) {
                    r.matched = true;
                    match = &r;
                    break;
                }
            }
        }

        // Old contacts are reused in chain order whether or not they matched. A reused contact
        // bound to other roots is disabled, rebound to the current roots and its bodies woken.
        LokdContact *c = reuse;
        if (c) {
            reuse = c->next;
            if (c->header.body[0] != r1 || c->header.body[1] != r2) {
                KdtConstraintDisable(responseFunctorsIdOf(c));
                LokdContactSetBodies(responseFunctorsIdOf(c), r1, r2);
                KdtConstraintWakeBodies(responseFunctorsIdOf(c));
            }
        } else {
            // Pool exhausted: the remaining collision contacts are dropped, and those written so
            // far stay.
            c = KdtContactFromConstraint(KdtContactCreate(world));
            if (!c) {
                ZkWarning(0,
                          "ZkResponseBody_Body( .... ) : Contact pool too small during Lokc->Lokd contact "
                          "creation.\nthere were %d contacts found and only %d could be handle.\n",
                          n, k);
                break;
            }
            // A new contact follows the last one written; when there is no last contact the old
            // chain was empty, and the new contact becomes the head.
            if (last)
                LokdContactInsertAfter(responseFunctorsIdOf(last), responseFunctorsIdOf(c));
            LokdContactSetBodies(responseFunctorsIdOf(c), r1, r2);
            KdtConstraintWakeBodies(responseFunctorsIdOf(c));
        }
        if (!first)
            first = c;

        KdtConstraintEnable(responseFunctorsIdOf(c));
        writeContact(responseFunctorsIdOf(c), cc, *cm, surface, group);
        // Anchors are tracked against the transforms of the merge-root bodies.
        c->anchorFrame[0] = r1 ? r1->transform : nullptr;
        c->anchorFrame[1] = r2 ? r2->transform : nullptr;

        if (!match) {
            c->slipDisplacement[0] = c->slipDisplacement[1] = 0;
            c->state &= ~kLokdContactStateMatched;
        } else {
            // A different contact takes over the old contact's anchor, row flags and row 0 force.
            // Slip and direction carry over only when the old contact was itself matched;
            // otherwise slip restarts at 0.
            if (match->from != c) {
                std::memcpy(c->anchor, match->anchor, sizeof c->anchor);
                std::memcpy(c->header.bclH.rowFlags, match->rowFlags, sizeof match->rowFlags);
                c->header.bclH.rowForce[0] = match->force0;
                if (match->state & kLokdContactStateMatched) {
                    c->slipDisplacement[0] = match->slip[0];
                    c->slipDisplacement[1] = match->slip[1];
                    // The previous direction laid in the new contact plane:
                    // n × (d × n) = d − (d·n) n.
                    const KaReal *d = match->direction;
                    const lsVec3 &nn = cc.normal;
                    // Example: d = (1, 0, 0), n = (0.6, 0.8, 0) gives d·n = 0.6 and a new
                    // direction of (0.64, -0.48, 0).
                    const KaReal dn = d[0] * nn[0] + d[1] * nn[1] + d[2] * nn[2];
                    for (int j = 0; j < 3; ++j)
                        c->direction[j] = d[j] - dn * nn[j];
                    c->material.values.options |= kLokdMaterialOptionDirectionGiven;
                } else {
                    c->slipDisplacement[0] = c->slipDisplacement[1] = 0;
                }
            }
            c->state |= kLokdContactStateMatched;
        }

        LokdMaterialValues &own = c->material.values;
        // Turns each axis's friction model into the one the solver runs. BoxProportionalLow/High
        // scale the box force by the smaller or larger dynamic root mass: with masses 2 and 10, a
        // force of 0.5 becomes 1.0 or 5.0. With one dynamic root of 4, both scale by 4.
        for (int a = 0; a < kLokdFrictionAxisCount; ++a) {
            switch (own.frictionModel[a]) {
            case kLokdFrictionModelBoxProportionalLow:
            case kLokdFrictionModelBoxProportionalHigh:
                if (high == 0) {
                    const bool d1 = responseFunctorsIsDynamic(r1), d2 = responseFunctorsIsDynamic(r2);
                    const KaReal m1 = d1 ? r1->mass : 0, m2 = d2 ? r2->mass : 0;
                    if (d1 && d2) {
                        low = m1 < m2 ? m1 : m2;
                        high = m1 < m2 ? m2 : m1;
                    } else {
                        low = high = d1 ? m1 : m2;
                    }
                }
                own.boxFrictionForce[a] *= own.frictionModel[a] == kLokdFrictionModelBoxProportionalLow ? low : high;
                own.frictionModel[a] = kLokdFrictionModelBox;
                break;
            // With a predecessor, the box bound is |row 0 force| from the last step times the
            // friction coefficient: 20 with 0.5 gives 10. Without a predecessor the scaled box
            // model is used.
            case kLokdFrictionModelScaledBoxFast:
                if (match) {
                    own.boxFrictionForce[a] = std::fabs(c->header.bclH.rowForce[0]) * own.frictionCoefficient[a];
                    own.frictionModel[a] = kLokdFrictionModelBox;
                } else {
                    own.frictionModel[a] = kLokdFrictionModelScaledBox;
                }
                break;
            case kLokdFrictionModelNeutral:
                own.frictionModel[a] = kLokdFrictionModelNone;
                break;
            default:
                break;
            }
        }

        if (sliding) {
            c->state |= kLokdContactStateSliding;
            c->slipDisplacement[0] = c->slipDisplacement[1] = 0;
        } else {
            c->state &= ~kLokdContactStateSliding;
        }
        // pairBody keeps the models' own bodies, while the contact's bodies are their merge roots.
        c->pairBody[0] = o1;
        c->pairBody[1] = o2;
        c->owner = pair;
        last = c;
    }

    // The list ends at the last contact written; older ones beyond it go.
    LokdContact *extra = last ? last->next : head;
    if (last)
        last->next = nullptr;
    while (extra) {
        LokdContact *next = extra->next;
        destroyContact(extra, true);
        extra = next;
    }
    // Stores the new head for the next step, or null.
    pair->userData = first ? responseFunctorsIdOf(first) : nullptr;

    // Only one callback runs, model 1's taking precedence, and it receives the head of the chain.
    if (first) {
        if (o1 && o1->frictionDirectionCallback)
            o1->frictionDirectionCallback(o1, responseFunctorsIdOf(first));
        else if (o2 && o2->frictionDirectionCallback)
            o2->frictionDirectionCallback(o2, responseFunctorsIdOf(first));
    }
}

} // namespace Zk
