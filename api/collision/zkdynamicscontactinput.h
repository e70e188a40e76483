#ifndef ZKDYNAMICSCONTACTINPUT_H
#define ZKDYNAMICSCONTACTINPUT_H

#include "api/collision/zkdynamicscontact.h"
#include "api/collision/zkdynamicsresponseinput.h"

namespace Zk {

// A view over the linked list of dynamics contacts of one collision pair,
// handed to intersect subscribers with new and staying touching pairs. Through
// it a subscriber reads, edits, re-weighs and duplicates the pair's contacts
// before the dynamics step. Copies share the list.
class ZkDynamicsContactInput : public ZkDynamicsResponseInput {
    ZK_DECLARE_CLASS_TYPE(ZkDynamicsContactInput, 276, ZkDynamicsResponseInput)

public:
    // Walks the pair's list; the end iterator holds null.
    class DynamicsContactIterator {
    public:
        DynamicsContactIterator() : mContact(nullptr) {}
        explicit DynamicsContactIterator(ZkDynamicsContact *contact) : mContact(contact) {}
        ZkDynamicsContact *operator*() const { return mContact; }
        DynamicsContactIterator &operator++();
        DynamicsContactIterator operator++(int);
        bool operator==(const DynamicsContactIterator &other) const { return mContact == other.mContact; }
        bool operator!=(const DynamicsContactIterator &other) const { return mContact != other.mContact; }

    private:
        ZkDynamicsContact *mContact;
    };

    // firstContact: the first contact of the pair's list (null: none).
    explicit ZkDynamicsContactInput(ZkDynamicsContact *firstContact) : mFirst(firstContact) {}
    ZkDynamicsContactInput(const ZkDynamicsContactInput &other) : ZkDynamicsResponseInput(other), mFirst(other.mFirst) {}
    ZkDynamicsContactInput &operator=(const ZkDynamicsContactInput &other)
    {
        mFirst = other.mFirst;
        return *this;
    }
    ~ZkDynamicsContactInput() override {}

    virtual const char *getClassName() const { return "ZkDynamicsContactInput"; }

    DynamicsContactIterator dynamicsContactBegin() const { return DynamicsContactIterator(mFirst); }
    DynamicsContactIterator dynamicsContactEnd() const { return DynamicsContactIterator(); }

    // Within every run of consecutive contacts of one group (group index >= 0;
    // the walk stops at the first contact without a group), each enabled
    // contact gets the surface 1 / (enabled contacts of the run); disabled
    // contacts keep theirs.
    void recomputeContactSurface();
    // Appends a copy of the contact at it (bodies, position, normal,
    // penetration, direction and contact material, not weak) at the end of
    // the list, enabled, in a group of its own (the last contact's group + 1)
    // with surface 1. Returns an iterator on the copy; the end iterator, with
    // the list untouched, when it is the end or the world's constraint pool
    // gives no contact.
    DynamicsContactIterator addDuplicateContact(const DynamicsContactIterator &it);

private:
    ZkDynamicsContact *mFirst;
};

} // namespace Zk

#endif
