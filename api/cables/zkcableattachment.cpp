// The ends of a cable fastened to the outside world: the joints kept in the
// cable's "registeredConstraints" assembly, the stored attachment of each
// end, and the straight re-laying of a cable fastened at both ends.

#include "api/cables/zkcableattachment.h"

#include <cfloat>
#include <cmath>

#include "api/cables/zkcable.h"
#include "api/cables/zkcableadapter.h"
#include "api/cables/zkcableproperties.h"
#include "api/collision/zkdisabledcollisions.h"
#include "api/constraints/zkballandsocket.h"
#include "api/constraints/zkconstraint.h"
#include "api/constraints/zkrpro.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api/simulation/zkuniverseconnector.h"

namespace Zk {

namespace {

// The end-attachment type whose joint-kind constants the helpers and methods below compare
// against.
typedef ZkCable::Attachment Attachment;

// Types outside 0 ... 6 act as none.
int effectiveType(int type) { return type < 0 || type > Attachment::kAttachmentUser ? 0 : type; }

// Types 2 to 5 are the four ZkRPRO kinds; for example, 3 (free about x) counts, but 6 (user) does
// not.
bool isRPROType(int type) { return type >= Attachment::kAttachmentRPRO && type <= Attachment::kAttachmentRPROFreeYZ; }

// Reads the array's storage as consecutive 4x4 double matrices, one per transform, in the form
// ZkCable::reset takes.
const double (*cableAttachmentAsMatrices(const ZkArray<ZkTransform> &t))[4][4]
{
    return reinterpret_cast<const double(*)[4][4]>(t.data());
}

// The transform's storage as rows of four values, in the form ZkCable::transform takes.
const ZkReal (*matrix(const ZkTransform &t))[4] { return reinterpret_cast<const ZkReal(*)[4]>(t.data()); }

// Puts back the default frame: primary x, secondary y, at the origin, with type none. The part it
// refers to is left as it was, which is why fixAttachment clears that separately.
void resetAttachment(Attachment &a)
{
    a.setAxis(ZkVector3(1, 0, 0), ZkVector3(0, 1, 0));
    a.setPosition(ZkVector3(0, 0, 0));
    a.setAttachmentType(Attachment::kAttachmentNone);
}

} // namespace

// ---- finding the joints ----

ZkPart *ZkCable::endPart(int end) const { return end == 1 ? getLastPart() : getFirstPart(); }

// The registered constraints live in the cable's assembly 0. Returns null when there is none or
// when it is not a ZkAssembly.
ZkAssembly *ZkCable::getRegisteredAssembly() const
{
    ZkAssemblyBase *a = getAssembly(0u);
    return a && a->isOfClassType(ZkAssembly::getStaticClassType()) ? static_cast<ZkAssembly *>(a) : nullptr;
}

// Returns the registered assembly, creating and adding it under getRegisteredName() on first use.
// Returns null, after a warning, when it cannot be made or added.
ZkAssembly *ZkCable::registeredAssembly()
{
    if (ZkAssembly *a = getRegisteredAssembly())
        return a;
    ZkAssembly *a = new ZkAssembly();
    if (!a) {
        ZkWarning(0, "ZkCable: cable '%s': out of memory for the registered constraints.\n", getName());
        return nullptr;
    }
    a->setName(getRegisteredName());
    addAssembly(a);
    // Not added (out of memory, which the assembly reported): nobody else
    // would ever own or free it.
    if (a->getParent() != this) {
        delete a;
        ZkWarning(0, "ZkCable: cable '%s': out of memory; the registered constraints' assembly could not be "
                     "added.\n",
                  getName());
        return nullptr;
    }
    return a;
}

// An end's joint is a registered constraint whose part 1 is that end part. When several match, the
// last one in the list is returned. Returns null for a null part or when there is no assembly.
ZkConstraint *ZkCable::findEndJoint(const ZkPart *part) const
{
    ZkAssembly *registered = getRegisteredAssembly();
    if (!registered || !part)
        return nullptr;
    ZkConstraint *found = nullptr;
    for (int i = 0; i < registered->getConstraintCount(); ++i) {
        ZkConstraint *c = registered->getConstraint(i);
        if (c && c->getPart(1) == part)
            found = c;
    }
    return found;
}

// ---- fastening an end ----

void ZkCable::setAttachment(const Attachment &attachment, int end)
{
    // Only end 0 (the first part) and end 1 (the last part) exist.
    if (end != 0 && end != 1) {
        ZkWarning(0, "ZkCable::setAttachment: cable '%s': end %d is not 0 or 1; nothing changed.\n", getName(), end);
        return;
    }
    // Works on a copy, so the caller's attachment is unchanged; an out-of-range type is stored as
    // 0.
    Attachment A(attachment);
    const int type = effectiveType(A.getAttachmentType());
    A.setAttachmentType(type);
    // E is the end being fastened and O the opposite end. When they are the same part, or both
    // null, nothing is done and nothing is stored.
    ZkPart *E = endPart(end), *O = endPart(1 - end);
    if (E == O)
        return;
    // An empty attachment (zero primary axis) becomes the default frame at the end part's current
    // position, so an end can be fastened where it stands.
    if (A.isEmpty()) {
        A.setAxis(ZkVector3(1, 0, 0), ZkVector3(0, 1, 0));
        if (E)
            A.setPosition(E->getTransform().getTranslation());
    }
    ZkTransform T;
    A.getTransform(T);
    // Checks the first three columns of all four rows (rotation and translation). A NaN or
    // infinity here would otherwise reach the joint and the move of the cable.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(T[r][k])) {
                ZkWarning(0, "ZkCable::setAttachment: cable '%s': the attachment's frame is not finite; nothing "
                             "changed.\n",
                          getName());
                return;
            }
    // J is this end's joint and other is the opposite end's. With no assembly yet there can be no
    // joints, so the assembly is made and both stay null.
    ZkConstraint *J = nullptr, *other = nullptr;
    ZkAssembly *registered = getRegisteredAssembly();
    if (registered) {
        J = findEndJoint(E);
        other = findEndJoint(O);
    } else if (!(registered = registeredAssembly())) {
        return;
    }

    // Types 1 to 5 want a joint of one class: another one found at this end
    // is deleted, even when the host registered it.
    if (type == Attachment::kAttachmentBallAndSocket || isRPROType(type)) {
        const int wanted = type == Attachment::kAttachmentBallAndSocket ? ZkBallAndSocket::getStaticClassType()
                                                                        : ZkRPRO::getStaticClassType();
        // A joint of the wrong class, such as a ZkRPRO when type 1 asks for a ball and socket,
        // leaves the assembly and mPartAttachments before it is deleted, so neither keeps its
        // pointer.
        if (J && !J->isOfExactClassType(wanted)) {
            registered->removeConstraint(J);
            mPartAttachments.forget(J);
            delete J;
            J = nullptr;
        }
        if (!J) {
            J = type == Attachment::kAttachmentBallAndSocket ? static_cast<ZkConstraint *>(new ZkBallAndSocket())
                                                             : static_cast<ZkConstraint *>(new ZkRPRO());
            if (!J || !registered->addConstraint(J)) {
                // A joint the assembly did not take would belong to nobody.
                delete J;
                ZkWarning(0, "ZkCable::setAttachment: cable '%s': out of memory for the joint; end %d is not "
                             "fastened.\n",
                          getName(), end);
                return;
            }
            J->enable(true);
        }
    }
    // Runs for every type, with J possibly null. For type 0 it disables an existing joint and lets
    // its pair collide again; for type 6 it enables the host's joint as it is.
    initConstraintFromAttachmentType(type, J);
    // Stored before the joint work below, so getAttachment reports this fastening even when J is
    // null.
    mEndAttachments[end] = A;

    // Type 6 with no joint registered at this end (J null) only stores the attachment.
    if (type != Attachment::kAttachmentNone && J) {
        J->setAttachment(0, A);
        // The end part and the part it is fastened to stop colliding with each other.
        if (getUniverse() && E && A.getPart())
            getUniverse()->disablePairIntersect(E, A.getPart());
        if (other && other->isEnabled()) {
            // Both ends fastened: the cable runs straight from the end-0
            // fastening to the end-1 fastening. An end fastened to the world
            // has no outside part, yet it is fastened all the same: the
            // cable's own end part stands in for it, so that the adapter
            // lays the line (from the start part's frame) rather than take
            // the start for a loose end.
            ZkReal r[3] = {0, 0, 0};
            // The opposite joint's frame-0 position is where the other end of the line lies.
            other->getPartAttachmentPosition(0, r);
            const ZkVector3 R(r[0], r[1], r[2]);
            ZkPart *outside = other->getPart(0) ? other->getPart(0) : O;
            ZkPart *own = A.getPart() ? A.getPart() : E;
            // The line always runs from end 0 to end 1, so the argument order swaps with end. For
            // example, with end 0 at (0,0,0) and end 1 at (0,0,5), the cable is re-laid straight
            // along z from the origin. Its part count is kept where the spacing limits allow.
            if (end == 0)
                CableAdapter::resizeCable(this, own, T.getTranslation(), outside, R, getPartCount());
            else
                CableAdapter::resizeCable(this, outside, R, own, T.getTranslation(), getPartCount());
        } else if (E) {
            // One end fastened: the whole cable moves so that the end part
            // takes the fastening's frame, its z axis (the cable's direction)
            // along the primary axis: rows (secondary, primary x secondary,
            // primary) at T's position. Moving by inverse(E) then that frame
            // brings E exactly there; a final translation takes up rounding.
            ZkTransform target;
            // For example, primary (0,0,1) and secondary (1,0,0) give target rows (1,0,0), (0,1,0)
            // and (0,0,1), the identity rotation.
            target.getRow(0) = T.getRow(1);
            target.getRow(1) = T.getRow(2);
            target.getRow(2) = T.getRow(0);
            target.setTranslation(T.getTranslation());
            ZkTransform move;
            move.compoundInverseFirstThenSecond(E->getTransform(), target);
            // Every part of the cable moves by this one transform, so the cable keeps its shape.
            transform(matrix(move));
            ZkTransform shift;
            // Measured after the move, from E's new position, so it carries only the small
            // leftover between E and T's position.
            shift.setTranslation(T.getTranslation() - E->getTransform().getTranslation());
            transform(matrix(shift));
        }
        if (E) {
            // The joint's frame 1 is T held relative to E: the fastening point as seen from the
            // cable's end part.
            ZkConstraintAttachment onEnd(ZkConstraintAttachment::kAttachmentRelativePart);
            onEnd.setPart(E);
            onEnd.setTransform(T);
            J->setAttachment(1, onEnd);
        }
        J->enable(true);
    }
    // The distance joint follows the new fastening.
    enableDistanceJoint(getDistanceJointEnabled());
}

// Sets up a joint for an attachment type. Type 0 disables the joint and lets its two parts collide
// again; types 1 and 6 only enable it; types 2 to 5 need a ZkRPRO, whose relaxation and angular
// strengths are set from the type. A null joint is ignored.
void ZkCable::initConstraintFromAttachmentType(int type, ZkConstraint *J)
{
    if (!J)
        return;
    type = effectiveType(type);
    if (type == Attachment::kAttachmentNone) {
        if (getUniverse() && J->getPart(0) && J->getPart(1))
            getUniverse()->enablePairIntersect(J->getPart(0), J->getPart(1));
        J->enable(false);
        return;
    }
    if (type == Attachment::kAttachmentBallAndSocket) {
        // A class mismatch is only warned about, and the joint is still enabled.
        if (!J->isOfExactClassType(ZkBallAndSocket::getStaticClassType()))
            ZkWarning(0,
                      "ZkCable: cable '%s' attachment requests a ZkBallAndSocket, but the constraint is a %s. Behavior "
                      "will probably be wrong.\n",
                      getName(), J->getClassName());
        J->enable(true);
        return;
    }
    if (type == Attachment::kAttachmentUser) {
        J->enable(true);
        return;
    }
    // Unlike type 1, a type 2 to 5 joint of another class is warned about and left as it is,
    // without being enabled.
    if (!J->isOfExactClassType(ZkRPRO::getStaticClassType())) {
        ZkWarning(0,
                  "ZkCable: cable '%s' attachment requests a ZkRPRO, but the constraint is a %s. Behavior will "
                  "probably be wrong.\n",
                  getName(), J->getClassName());
        return;
    }
    ZkRPRO *rpro = static_cast<ZkRPRO *>(J);
    // The joint's two orientation rows bend like a shortest segment: the
    // cable's per-length torsion and bending values over the segment length
    // minimum.
    const double m = mProperties ? mProperties->getSegmentLengthMin() : 0;
    // Relax rows 2 and 3 of the properties go to joint rows 3 and 4. For example, k = 2 and d =
    // 0.1 with m = 0.5 give 4 and 0.2. With no properties or a zero minimum, the joint's
    // relaxation is left alone.
    if (m > 0) {
        double k = 0, d = 0;
        mProperties->getRelaxConstraint(2, k, d);
        rpro->setRelaxationParameters(3, k / m, d / m, 0, true);
        mProperties->getRelaxConstraint(3, k, d);
        rpro->setRelaxationParameters(4, k / m, d / m, 0, true);
    }
    // Free axes get a near-zero strength and held axes the largest double.
    // findAttachmentTypeFromConstraint reads strengths below 1e-14 as free, so these values read
    // back as the same type.
    const ZkReal free = 1e-100, held = DBL_MAX;
    // Strengths are in x, y, z order: type 3 frees x, type 4 frees y, type 5 frees y and z, and
    // type 2 holds all three.
    const ZkReal strength[3] = {type == Attachment::kAttachmentRPROFreeX ? free : held,
                                type == Attachment::kAttachmentRPROFreeY || type == Attachment::kAttachmentRPROFreeYZ
                                    ? free
                                    : held,
                                type == Attachment::kAttachmentRPROFreeYZ ? free : held};
    rpro->setAngularStrength(strength);
    J->enable(true);
}

// Reads the type back from a joint. A null or disabled joint gives 0, and any class other than
// ZkBallAndSocket or ZkRPRO gives 6.
Attachment::AttachmentType ZkCable::findAttachmentTypeFromConstraint(const ZkConstraint *J)
{
    if (!J || !J->isEnabled())
        return Attachment::kAttachmentNone;
    if (J->isOfExactClassType(ZkBallAndSocket::getStaticClassType()))
        return Attachment::kAttachmentBallAndSocket;
    if (J->isOfExactClassType(ZkRPRO::getStaticClassType())) {
        ZkReal s[3] = {0, 0, 0};
        static_cast<const ZkRPRO *>(J)->getAngularStrength(s);
        auto tiny = [](ZkReal v) { return v < 1e-14; };
        // Order matters: a free x wins, so strengths (0, 0, 0) read as type 3. Y and z both free
        // read as 5 before y alone is tested.
        if (tiny(s[0]))
            return Attachment::kAttachmentRPROFreeX;
        if (tiny(s[1]) && tiny(s[2]))
            return Attachment::kAttachmentRPROFreeYZ;
        if (tiny(s[1]))
            return Attachment::kAttachmentRPROFreeY;
        return Attachment::kAttachmentRPRO;
    }
    return Attachment::kAttachmentUser;
}

// ---- what the step and the distance joint take from the fastenings ----

ZkPart *ZkCable::fastenedPart(int end) const
{
    // Returns the outside part only when the stored attachment names one with a type other than
    // none and this end's joint really holds that part as its part 0. Otherwise it returns null,
    // as for ends fastened to the world.
    const Attachment &a = mEndAttachments[end];
    if (a.isEmpty() || effectiveType(a.getAttachmentType()) == Attachment::kAttachmentNone || !a.getPart())
        return nullptr;
    const ZkConstraint *joint = findEndJoint(endPart(end));
    return joint && joint->getPart(0) == a.getPart() ? a.getPart() : nullptr;
}

// For each fastened end, every collision geometry of the outside part is paired with each geometry
// of the nearby cable parts, and each pair is disabled for the step.
void ZkCable::gatherAttachedEndPairs()
{
    for (int end = 0; end < 2; ++end) {
        ZkPart *outside = fastenedPart(end);
        if (!outside)
            continue;
        // At end 0 the first and second parts are taken; at end 1 only the last part. The null
        // entry is skipped by the inner loop's test on p.
        ZkPart *near[2] = {end == 1 ? getLastPart() : getFirstPart(), end == 1 ? nullptr : getPart(1)};
        for (int g = 0; g < outside->getCollisionGeometryCount(); ++g)
            for (ZkPart *p : near)
                for (int h = 0; p && h < p->getCollisionGeometryCount(); ++h)
                    addStepDisabledPair(outside->getCollisionGeometry(g), p->getCollisionGeometry(h));
    }
}

// Moves the distance joint's ends onto the fastened outside parts, except parts that belong to a
// cable. Unfastened ends keep their part.
void ZkCable::spanDistanceJointFromAttachments()
{
    if (!mDistanceJoint)
        return;
    for (int end = 0; end < 2; ++end) {
        ZkPart *outside = fastenedPart(end);
        if (!outside)
            continue;
        ZkAssemblyBase *owner = outside->getAssembly();
        if (owner && owner->isOfClassType(ZkCable::getStaticClassType()))
            continue;
        mDistanceJoint->setPart(end, outside);
    }
}

// ---- the stored attachments ----

void ZkCable::getAttachment(int end, Attachment *out) const
{
    if ((end != 0 && end != 1) || !out) {
        ZkWarning(0, "ZkCable::getAttachment: cable '%s': end %d is not 0 or 1, or no output; nothing read.\n",
                  getName(), end);
        return;
    }
    // An empty stored attachment is first rebuilt from the joint, which is why this const reader
    // may change mEndAttachments.
    if (mEndAttachments[end].isEmpty())
        const_cast<ZkCable *>(this)->initAttachmentFromConstraint(end);
    *out = mEndAttachments[end];
}

// Rebuilds both stored attachments from the joints as they are now, replacing what setAttachment
// stored.
void ZkCable::syncAttachments()
{
    initAttachmentFromConstraint(0);
    initAttachmentFromConstraint(1);
}

// With no registered assembly there are no joints, so the end goes back to the default frame with
// type none.
void ZkCable::initAttachmentFromConstraint(int end)
{
    if (!getRegisteredAssembly()) {
        resetAttachment(mEndAttachments[end]);
        return;
    }
    ZkPart *part = endPart(end);
    fixAttachment(findEndJoint(part), part, end);
}

// Rewrites the stored attachment from joint J: its outside part, frame type, joint type and the
// joint's frame 0. With no joint, it gets the default frame and no part.
void ZkCable::fixAttachment(ZkConstraint *J, ZkPart *, int end)
{
    Attachment &S = mEndAttachments[end];
    if (!J) {
        resetAttachment(S);
        S.setPart(nullptr);
        return;
    }
    if (S.getPart() != J->getPart(0))
        S.setPart(J->getPart(0));
    // A node is kept as a node frame. Otherwise, having a part means the frame is relative to that
    // part, and having none means it is absolute.
    if (!S.getNode().isNull())
        S.setType(ZkConstraintAttachment::AttachmentNode);
    else if (S.getPart())
        S.setType(ZkConstraintAttachment::kAttachmentRelativePart);
    else
        S.setType(ZkConstraintAttachment::kAttachmentAbsolute);
    S.setAttachmentType(findAttachmentTypeFromConstraint(J));
    ZkReal p[3] = {1, 0, 0}, s[3] = {0, 1, 0}, position[3] = {0, 0, 0};
    J->getPartAttachmentAxes(0, p, s);
    J->getPartAttachmentPosition(0, position);
    ZkTransform tm;
    tm.getRow(0) = ZkVector3(p[0], p[1], p[2]);
    tm.getRow(1) = ZkVector3(s[0], s[1], s[2]);
    // Row 2 is primary × secondary, and the frame is then made orthonormal about row 0.
    tm.getRow(2).cross(tm.getRow(0), tm.getRow(1));
    tm.makeOrthonormal(0);
    tm.setTranslation(position[0], position[1], position[2]);
    S.setTransform(tm);
}

// ---- host constraints ----

bool ZkCable::registerAttachmentConstraint(ZkConstraint *constraint)
{
    if (!constraint)
        return false;
    // Creates the assembly on first registration.
    ZkAssembly *registered = registeredAssembly();
    if (!registered) {
        ZkWarning(0, "ZkCable::registerAttachmentConstraint: cable '%s': out of memory; the constraint was not "
                     "registered and stays the caller's.\n",
                  getName());
        return false;
    }
    if (!registered->addConstraint(constraint)) {
        // Either it is another assembly's member or the list could not grow
        // (the assembly said so); in both cases it stays where it was.
        const ZkAssemblyBase *owner = constraint->getAssembly();
        if (owner && owner != registered)
            ZkWarning(0, "ZkCable::registerAttachmentConstraint: cable '%s': the constraint belongs to another "
                         "assembly; nothing changed.\n",
                      getName());
        else
            ZkWarning(0, "ZkCable::registerAttachmentConstraint: cable '%s': out of memory; the constraint was "
                         "not registered and stays the caller's.\n",
                      getName());
        return false;
    }
    // A constraint with one part, fastened to the world, is registered but leaves no pair to keep
    // from colliding.
    ZkPart *a = constraint->getPart(0), *b = constraint->getPart(1);
    if (!a || !b)
        return true;
    // The pair is turned off in the current universe, and each geometry pair is also added to the
    // cable's DisabledCollisions list.
    if (getUniverse())
        disableEntityPairs(a, b);
    // Kept in the cable's list, the pairs stay off in another universe.
    if (DisabledCollisions *dc = getDisabledCollisions())
        for (int i = 0; i < a->getCollisionGeometryCount(); ++i)
            for (int j = 0; j < b->getCollisionGeometryCount(); ++j)
                dc->add(a->getCollisionGeometry(i), b->getCollisionGeometry(j));
    return true;
}

// Reverses registerAttachmentConstraint: the constraint leaves the assembly and mPartAttachments
// without being deleted, and its parts' collisions are turned back on.
void ZkCable::unregisterAttachmentConstraint(ZkConstraint *constraint)
{
    if (!constraint)
        return;
    ZkAssembly *registered = getRegisteredAssembly();
    if (!registered) {
        ZkWarning(0, "ZkCable::unregisterAttachmentConstraint: There are no registered constraints for this cable. \n");
        return;
    }
    registered->removeConstraint(constraint);
    mPartAttachments.forget(constraint);
    ZkPart *a = constraint->getPart(0), *b = constraint->getPart(1);
    if (!a || !b)
        return;
    if (getUniverse())
        enableEntityPairs(a, b);
    if (DisabledCollisions *dc = getDisabledCollisions())
        for (int i = 0; i < a->getCollisionGeometryCount(); ++i)
            for (int j = 0; j < b->getCollisionGeometryCount(); ++j)
                dc->remove(a->getCollisionGeometry(i), b->getCollisionGeometry(j));
}

// ---- laying a cable out ----

bool CableAdapter::lineOfTransforms(const ZkTransform &start, const ZkVector3 &from, const ZkVector3 &to, int count,
                                    const ZkCableProperties &properties, ZkArray<ZkTransform> &out)
{
    // Cleared first, so every false return leaves out empty.
    out.clear();
    const ZkVector3 span = to - from;
    const double D = span.length();
    // !(D > 0) also rejects a NaN length.
    if (count < 2 || !(D > 0) || !std::isfinite(D))
        return false;
    const double min = properties.getSegmentLengthMin(), max = properties.getSegmentLengthMax();
    long a = count;
    const double spacing = D / static_cast<double>(a - 1);
    // Spacing too small: use floor(D / min) parts, at least two. For example, D = 10 and count 11
    // (spacing 1) with min 3 give a = 3, spacing 5.
    if (min > spacing) {
        a = static_cast<long>(std::floor(D / min));
        if (a < 2)
            a = 2;
    } else if (spacing > max) {
        // The fewest parts whose spacing is not above the maximum: D / (a - 1)
        // <= max for a - 1 = ceil(D / max). (Taking floor(D / max) parts
        // leaves the spacing above the maximum and reaches one part, a
        // division by zero, for D below twice the maximum.)
        const double need = std::ceil(D / max) + 1;
        const long pool = properties.getPoolMaxSize();
        a = need > static_cast<double>(pool) ? pool : static_cast<long>(need);
    }
    // A pool below 2, or a spacing under 1e-14 m, gives no line.
    if (a < 2 || D / static_cast<double>(a - 1) < 1e-14)
        return false;
    const ZkVector3 step = span / static_cast<double>(a - 1);
    // The frame comes from the start part: row 1 is flipped, row 2 becomes the line direction, and
    // the frame is made orthonormal about row 2. For example, from (0,0,0) to (0,0,4) gives z =
    // (0,0,1).
    ZkTransform tm = start;
    tm.getRow(1) = tm.getRow(1) * -1.0;
    tm.getRow(2) = span / D;
    tm.makeOrthonormal(2);
    tm.setTranslation(from);
    out.reserve(static_cast<size_t>(a));
    // Checked so that the loop never pushes past what could be reserved.
    if (out.capacity() < static_cast<size_t>(a))
        return false;
    for (long i = 0; i < a; ++i) {
        out.push_back(tm);
        // Each position is computed from from + step·(i + 1) rather than by adding steps, so
        // rounding does not build up along the line.
        tm.setTranslation(from + step * static_cast<double>(i + 1));
    }
    // The last point exactly where the line ends.
    out[static_cast<size_t>(a - 1)].setTranslation(to);
    return true;
}

void CableAdapter::resizeCable(ZkCable *cable, ZkPart *startPart, const ZkVector3 &startPosition, ZkPart *endPart,
                               const ZkVector3 &endPosition, int count)
{
    // With no cable or no properties, nothing is done and no warning is given.
    if (!cable || !cable->getProperties())
        return;
    // Start and end both given within 1e-14 m of one point.
    if (startPart && endPart && (endPosition - startPosition).length() < 1e-14) {
        ZkWarning(0, "++CableAdapter::resizeCable: %s: cable start and end positions are the same. \n",
                  cable->getName());
        return;
    }
    // With no start part there is no first frame. An end part alone draws a warning; neither part
    // given is ignored quietly.
    if (!startPart) {
        if (endPart)
            ZkWarning(0,
                      "CableAdapter::resizeCable: %s: if the cable is attached to only one end, it should be at first "
                      "part. \n",
                      cable->getName());
        return;
    }
    ZkArray<ZkTransform> transforms;
    if (!lineOfTransforms(startPart->getTransform(), startPosition, endPosition, count, *cable->getProperties(),
                          transforms)) {
        ZkWarning(0, "CableAdapter::resizeCable: %s: no cable of %d parts can be laid over %g m; nothing changed.\n",
                  cable->getName(), count, (endPosition - startPosition).length());
        return;
    }
    // reset takes one section: the array of n matrices, with n passed by address.
    if (transforms.size() >= 2) {
        int n = static_cast<int>(transforms.size());
        cable->reset(cableAttachmentAsMatrices(transforms), &n, 1);
    }
}

} // namespace Zk
