/*
 * Walks one pair's contact list by following the toolkit's next links from a first contact, with
 * null as the end. recomputeContactSurface handles the list in runs of equal group index.
 * addDuplicateContact copies a contact's toolkit record field by field into a fresh contact of the
 * same world and appends it at the list's tail.
 */
#include "api/collision/zkdynamicscontactinput.h"

#include "kdt/src/kdtconstraint.h"

namespace Zk {

namespace {

// A null contact stays null, so incrementing the end iterator leaves it at the end.
ZkDynamicsContact *next(ZkDynamicsContact *contact)
{
    return contact ? ZkDynamicsContact::fromContact(LokdContactGetNext(contact->getContactID())) : nullptr;
}

} // namespace

ZkDynamicsContactInput::DynamicsContactIterator &ZkDynamicsContactInput::DynamicsContactIterator::operator++()
{
    mContact = next(mContact);
    return *this;
}

ZkDynamicsContactInput::DynamicsContactIterator ZkDynamicsContactInput::DynamicsContactIterator::operator++(int)
{
    // The postfix form returns a copy taken before the step.
    DynamicsContactIterator before = *this;
    mContact = next(mContact);
    return before;
}

void ZkDynamicsContactInput::recomputeContactSurface()
{
    ZkDynamicsContact *c = mFirst;
    while (c) {
        const int group = c->getGroupIndex();
        // The walk stops here, so grouped contacts after a contact without a group are never
        // reweighed.
        if (group < 0)
            return;
        int enabled = 0;
        ZkDynamicsContact *end = c;
        // end stops at the first contact of another group, or at null.
        for (; end && end->getGroupIndex() == group; end = next(end))
            if (end->isEnabled())
                ++enabled;
        if (enabled > 0) {
            // For example, a run of four contacts with three enabled gives each enabled one 1/3; a
            // run with none enabled is left as it is.
            const ZkReal surface = 1.0 / enabled;
            for (ZkDynamicsContact *k = c; k != end; k = next(k))
                if (k->isEnabled())
                    k->setSurface(surface);
        }
        // The next run starts at end. A group that reappears later, not adjacent to its first run,
        // is weighed as a separate run.
        c = end;
    }
}

ZkDynamicsContactInput::DynamicsContactIterator
ZkDynamicsContactInput::addDuplicateContact(const DynamicsContactIterator &it)
{
    ZkDynamicsContact *source = *it;
    // Dereferencing the end iterator gives null, which returns end.
    if (!source)
        return dynamicsContactEnd();
    LokdContactID from = source->getContactID();
    LokdWorld *world = KdtConstraintGetWorld(from);
    // The copy comes from the source's own world. With no world or no free contact the list stays
    // untouched.
    LokdContactID to = world ? KdtContactCreate(world) : nullptr;
    if (!to)
        return dynamicsContactEnd();

    LokdContactSetBodies(to, KdtConstraintGetBody(from, 0), KdtConstraintGetBody(from, 1));
    KaVector3 v;
    LokdContactGetPosition(from, v);
    LokdContactSetPosition(to, v[0], v[1], v[2]);
    LokdContactGetNormal(from, v);
    LokdContactSetNormal(to, v[0], v[1], v[2]);
    LokdContactSetPenetration(to, LokdContactGetPenetration(from));
    LokdContactGetDirection(from, v);
    LokdContactSetDirection(to, v[0], v[1], v[2]);
    LokdContactSetWeakContact(to, 0);
    LokdContactSetParams(to, LokdContactGetParams(from), LokdContactGetMaterialName(from));

    // Follows next links from the source to the tail of its list.
    LokdContactID last = from;
    while (LokdContactID following = LokdContactGetNext(last))
        last = following;
    LokdContactInsertAfter(last, to);
    // For example, a tail in group 2 gives the copy group 3; a tail without a group (-1) gives
    // group 0.
    LokdContactSetGroupIndex(to, LokdContactGetGroupIndex(last) + 1);
    LokdContactSetSurface(to, 1.0);
    KdtConstraintEnable(to);
    return DynamicsContactIterator(ZkDynamicsContact::fromContact(to));
}

} // namespace Zk
