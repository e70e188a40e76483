// The merge tree: parts welded to a root part whose body carries the group.
//
// Each node keeps the merged mass properties of its subtree in its part's
// frame. A change at node M placed by tm (M's frame) reaches M's parent
// placed by tm * M.relativeTransform, its grandparent by that times the
// parent's relative transform, and so on: composing the relative transforms
// keeps the records exact at every depth of the tree.

#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtcontact.h"

namespace Zk {

namespace {

// Empty string when the part, its assembly or the assembly's name is missing.
const char *assemblyName(const ZkPart *part)
{
    const ZkAssemblyBase *a = part ? part->getAssembly() : nullptr;
    return a && a->getName() ? a->getName() : "";
}

} // namespace

// True only when the tree changed. Stepping gives a warning but does not stop the call; a parent
// equal to this part means detach.
bool ZkPart::setMergeParent(ZkPart *parent)
{
    ZkUniverse *u = getUniverse();
    if (u && u->getStepping())
        ZkWarning(0, "ZkPart::setMergeParent: cannot be called while stepping (check intersect subscribers).\n");
    if (parent == this)
        parent = nullptr;
    // No change, including detaching a part that has no parent: false.
    if (parent == getMergeParent())
        return false;
    if (parent && parent->isFrozen()) {
        ZkWarning(0, "ZkPart::setMergeParent: can't merge part \"%s\" from assembly \"%s\" to parent part \"%s\" from "
                     "assembly \"%s\" because it is frozen. Cannot merge to a frozen parent part.\n",
                  getName(), assemblyName(this), parent->getName(), assemblyName(parent));
        return false;
    }
    if (!isControlledByDynamics()) {
        ZkWarning(0, "ZkPart::setMergeParent: can't merge non-dynamically controlled part \"%s\" from assembly \"%s\" "
                     "to parent part \"%s\" from assembly \"%s\". Only dynamically controlled part can be merged.\n",
                  getName(), assemblyName(this), parent ? parent->getName() : "", assemblyName(parent));
        return false;
    }
    // A parent inside this part's own subtree would close a loop in the tree.
    if (parent && mMergeData) {
        // Walks up from the parent; meeting this node means the parent lies in this subtree. With
        // A as root and B its child, A.setMergeParent(B) reaches A from B.
        for (const ZkPartMergeData *n = parent->mMergeData; n; n = n->parent)
            if (n == mMergeData) {
                ZkWarning(0,
                          "ZkPart::setMergeParent: part \"%s\" is merged below part \"%s\"; a loop is not allowed.\n",
                          parent->getName(), getName());
                return false;
            }
    }
    // Nodes are created on first use; the dynamics are woken only when this part is, so far, a
    // root of its own.
    if (!mMergeData) {
        wakeDynamics(true);
        mMergeData = new ZkPartMergeData(this);
        if (!mMergeData) {
            ZkWarning(0, "ZkPart::setMergeParent: out of memory.\n");
            return false;
        }
    } else if (!mMergeData->parent) {
        wakeDynamics(true);
    }
    // The parent gets its node the same way.
    if (parent && !parent->mMergeData) {
        parent->mMergeData = new ZkPartMergeData(parent);
        if (!parent->mMergeData) {
            ZkWarning(0, "ZkPart::setMergeParent: out of memory.\n");
            return false;
        }
    }
    // Relinks the node, moves its subtree's mass, then marks each moved part's assembly.
    attachMergeNode(mMergeData, parent ? parent->mMergeData : nullptr);
    dirtyRigidStates(mMergeData);
    return true;
}

void ZkPart::dirtyRigidStates(const ZkPartMergeData *node)
{
    // Every part of the moved subtree has a new merge root: the cached rigid
    // state of each of their assemblies may be stale, not only this part's.
    if (ZkAssemblyBase *a = node->part->getAssembly())
        a->_dirtyRigidState();
    for (const ZkPartMergeData *child = node->firstChild; child; child = child->nextSibling)
        dirtyRigidStates(child);
}

// Detaching unlinks the node from its siblings and subtracts its subtree record from every
// ancestor before the node resets to its own root with identity transforms.
void ZkPart::attachMergeNode(ZkPartMergeData *node, ZkPartMergeData *parent)
{
    if (node->parent) {
        ZkPartMergeData *old = node->parent;
        if (node->previousSibling)
            node->previousSibling->nextSibling = node->nextSibling;
        else
            old->firstChild = node->nextSibling;
        if (node->nextSibling)
            node->nextSibling->previousSibling = node->previousSibling;
        node->nextSibling = node->previousSibling = nullptr;
        // Uses relativeTransform before it is reset, so the subtraction is placed where the
        // addition was.
        removeMergedMass(old, node->mergedMassProperties, node->relativeTransform, true);
        node->parent = nullptr;
        node->root = node;
        node->relativeTransform.makeIdentity();
        node->rootRelativeTransform.makeIdentity();
    }
    if (parent) {
        node->parent = parent;
        node->root = parent->root;
        // New children go to the head of the sibling list.
        node->nextSibling = parent->firstChild;
        if (parent->firstChild)
            parent->firstChild->previousSibling = node;
        parent->firstChild = node;
        // Taken from the current world transforms, so the weld keeps the parts where they stand.
        node->relativeTransform.compoundFirstThenInverseSecond(node->part->getTransform(),
                                                               parent->part->getTransform());
        node->rootRelativeTransform.compoundFirstThenInverseSecond(node->part->getTransform(),
                                                                   node->root->part->getTransform());
        // The subtree is re-rooted, moving its contacts and constraints, before the new root's
        // body receives the combined record.
        reRoot(node);
        addMergedMass(parent, node->mergedMassProperties, node->relativeTransform, true);
    } else {
        reRoot(node);
        // A detached node is its own root and its body takes its subtree's record.
        node->part->_applyMassProperties(node->mergedMassProperties);
    }
}

// Each ancestor with children accumulates the change, placed in its frame by the composed relative
// transforms; a leaf takes the change as its record. Only the root applies, and only when apply is
// set.
void ZkPart::addMergedMass(ZkPartMergeData *node, const ZkMassProperties &mp, const ZkTransform &tm, bool apply)
{
    // mp and tm are copied: mp may be a record of the tree itself.
    ZkMassProperties change;
    change.copy(mp);
    ZkTransform placed = tm;
    for (ZkPartMergeData *m = node; m; m = m->parent) {
        if (m->firstChild)
            m->mergedMassProperties.addMassProperties(change, placed);
        else
            m->mergedMassProperties.copy(change);
        if (!m->parent && apply)
            m->part->_applyMassProperties(m->mergedMassProperties);
        // Moves the placement one level up for the next ancestor.
        placed.postCompound(m->relativeTransform);
    }
}

void ZkPart::removeMergedMass(ZkPartMergeData *node, const ZkMassProperties &mp, const ZkTransform &tm, bool apply)
{
    // A leaf recopies its part's own record instead of subtracting.
    ZkMassProperties change;
    change.copy(mp);
    ZkTransform placed = tm;
    for (ZkPartMergeData *m = node; m; m = m->parent) {
        if (m->firstChild)
            m->mergedMassProperties.subtractMassProperties(change, placed);
        else
            m->mergedMassProperties.copy(m->part->getMassProperties());
        if (!m->parent && apply)
            m->part->_applyMassProperties(m->mergedMassProperties);
        placed.postCompound(m->relativeTransform);
    }
}

// Points the body and every part below at the root's body, fixing contacts, the cached
// root-relative transform and the constraint slots.
void ZkPart::reRoot(ZkPartMergeData *node)
{
    ZkPart *part = node->part;
    LokdBody *rootBody = node->root->part->mBody;
    LokdBody *body = part->mBody;
    if (body && rootBody && body->node_data.mergeRoot != rootBody) {
        // The contacts made for this part's body hang on the body its link
        // names: they move to the new root's body, or stay disabled when
        // their other side is that body already (inside one group).
        LokdBody *linked = body->node_data.mergeRoot ? body->node_data.mergeRoot : body;
        // Collected first, because disabling and rebinding contacts can change the body's
        // constraint list.
        ZkArray<LokdConstraintID> contacts;
        for (LokdConstraintNode *n = linked->constraints; n; n = n->next)
            if (KdtConstraintGetTypeId(n->constraint) == kLokdConstraintTypeContact)
                contacts.push_back(n->constraint);
        for (size_t i = 0; i < contacts.size(); ++i) {
            LokdContactID c = contacts[i];
            LokdContact *record = KdtContactFromConstraint(c);
            if (!record)
                continue;
            int side = -1;
            if (record->pairBody[0] == body)
                side = 0;
            else if (record->pairBody[1] == body)
                side = 1;
            if (side < 0)
                continue;
            // Each matched contact is disabled; one whose other side is already the root body
            // stays disabled, being inside one group.
            const bool enabled = KdtConstraintIsEnabled(c) != 0;
            KdtConstraintDisable(c);
            LokdBody *other = KdtConstraintGetBody(c, 1 - side);
            if (other == rootBody)
                continue;
            // This body's side is replaced by the root body, and the contact is woken and
            // re-enabled only if it was enabled before.
            LokdContactSetBodies(c, side == 0 ? rootBody : other, side == 1 ? rootBody : other);
            if (enabled) {
                KdtConstraintWakeBodies(c);
                KdtConstraintEnable(c);
            }
        }
    }
    // A root's body names itself as merge root.
    if (body)
        body->node_data.mergeRoot = rootBody ? rootBody : body;
    if (node != node->root)
        node->rootRelativeTransform.compoundFirstThenInverseSecond(part->getTransform(),
                                                                   node->root->part->getTransform());
    // setPart with the same part lets each constraint bind to the new root.
    part->_rebindConstraintsToRoot();
    // Children inherit the root and are re-rooted recursively.
    for (ZkPartMergeData *child = node->firstChild; child; child = child->nextSibling) {
        child->root = node->root;
        reRoot(child);
    }
}

void ZkPart::_updateFromMergeParent()
{
    if (!mMergeData || !mMergeData->parent || !mBody)
        return;
    const ZkPart *parent = mMergeData->parent->part;
    const ZkPart *root = mMergeData->root->part;
    ZkTransform tm;
    // The child is placed by its fixed relative transform on the parent's current transform.
    tm.compound(mMergeData->relativeTransform, parent->getTransform());
    _setCommandedTransform(tm);
    KdtBodySetTransform(mBody, tm.data());
    updateTransform();
    if (!root->mBody)
        return;
    KaVector3 w, v;
    KdtBodyGetAngularVelocity(root->mBody, w);
    // Rigid motion of the root: the same angular velocity, and the root's velocity at the child's
    // origin as linear velocity.
    KdtBodyGetVelocityAtPoint(root->mBody, tm.getTranslation().data(), v);
    KdtBodySetAngularVelocity(mBody, w[0], w[1], w[2]);
    KdtBodySetLinearVelocity(mBody, v[0], v[1], v[2]);
}

void ZkPart::updateMergedChildTransform()
{
    if (!mMergeData)
        return;
    // Depth first, each child updated before its own children, which read its new transform.
    for (ZkPartMergeData *child = mMergeData->firstChild; child; child = child->nextSibling) {
        child->part->_updateFromMergeParent();
        child->part->updateMergedChildTransform();
        child->part->updateNode();
    }
}

void ZkPart::unMerge()
{
    if (!mMergeData)
        return;
    // If setMergeParent refuses, attachMergeNode detaches directly; the loop ends because every
    // pass removes the first child.
    if (mMergeData->parent && !setMergeParent(nullptr))
        attachMergeNode(mMergeData, nullptr);
    while (ZkPartMergeData *child = mMergeData->firstChild)
        if (!child->part->setMergeParent(nullptr))
            attachMergeNode(child, nullptr);
}

ZkPart *ZkPart::getMergeParent() const { return mMergeData && mMergeData->parent ? mMergeData->parent->part : nullptr; }

ZkPart *ZkPart::getMergeRoot() const
{
    // Without a node the part is its own root.
    return mMergeData ? mMergeData->root->part : const_cast<ZkPart *>(this);
}

// True without a node or when the node is its own root.
bool ZkPart::isMergeRoot() const { return !mMergeData || mMergeData->root == mMergeData; }

const ZkTransform &ZkPart::getMergeRootRelativeTransform() const
{
    static const ZkTransform sIdentity;
    // Without a node it is a fatal error and the identity is returned.
    if (!mMergeData) {
        ZkFatalError(0, "ZkPart::getMergeRootRelativeTransform(): part has no parent\n");
        return sIdentity;
    }
    return mMergeData->rootRelativeTransform;
}

void ZkPart::collectMergedConstraints(ZkArray<ZkConstraint *> &out) const
{
    // Once each: a constraint between two parts of the tree is listed by both.
    for (int i = 0; i < getConstraintCount(); ++i)
        out.addUnique(getConstraint(i));
    // An unmerged part contributes only its own constraints.
    if (!mMergeData)
        return;
    for (const ZkPartMergeData *child = mMergeData->firstChild; child; child = child->nextSibling)
        child->part->collectMergedConstraints(out);
}

} // namespace Zk
