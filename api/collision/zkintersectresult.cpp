/*
 * Wraps a collision-module intersect result and its contact array. The capacity constructor owns
 * both. Copying from an owner allocates fresh storage of the same capacity, while copying from a
 * non-owner shares its pointer. Accessors return 0 without a result. Group and contact access is
 * clamped to what the storage can hold.
 */
#include "api/collision/zkintersectresult.h"

#include <climits>
#include <cstring>

#include "api/foundation/zkmessages.h"
#include "kcd/src/frame/kcdmodel.h"

namespace Zk {

namespace {

// Groups a result can hold, whatever its count says.
int readableGroups(const LokcIntersectResult *r)
{
    const int n = r->groupCount;
    // Clamps the stored count to [0, kLokcMaxContactGroups], the size of the groups array.
    return n < 0 ? 0 : (n > kLokcMaxContactGroups ? kLokcMaxContactGroups : n);
}

// Contacts a result can hold, whatever its count says.
int readableContacts(const LokcIntersectResult *r)
{
    if (!r->contacts)
        return 0;
    // The smaller of the stored count and the capacity; 0 when there is no contact array.
    const int n = r->contactCount < r->contactMaxCount ? r->contactCount : r->contactMaxCount;
    return n < 0 ? 0 : n;
}

} // namespace

ZkIntersectResult::ZkIntersectResult(int capacity) : mOwnsResult(true), mResult(nullptr) { allocate(capacity); }

// Starts as non-owning and null, so the release inside operator= frees nothing.
ZkIntersectResult::ZkIntersectResult(const ZkIntersectResult &other) : mOwnsResult(false), mResult(nullptr)
{
    *this = other;
}

ZkIntersectResult &ZkIntersectResult::operator=(const ZkIntersectResult &other)
{
    if (this == &other)
        return *this;
    release();
    // A non-owning or empty source is shared by pointer and stays non-owning.
    if (!other.mOwnsResult || !other.mResult) {
        mOwnsResult = other.mOwnsResult;
        mResult = other.mResult;
        return *this;
    }
    mOwnsResult = true;
    allocate(other.mResult->contactMaxCount);
    // If allocation failed, the copy has no result and every accessor returns 0.
    if (!mResult)
        return *this;
    LokcContact *contacts = mResult->contacts;
    const int capacity = mResult->contactMaxCount;
    *mResult = *other.mResult;
    mResult->contacts = contacts;
    mResult->contactMaxCount = capacity;
    if (contacts && other.mResult->contacts && capacity > 0)
        std::memcpy(contacts, other.mResult->contacts, sizeof(LokcContact) * static_cast<size_t>(capacity));
    return *this;
}

ZkIntersectResult::~ZkIntersectResult() { release(); }

void ZkIntersectResult::allocate(int capacity)
{
    // Rejects capacities whose byte size would overflow size_t.
    if (capacity < 0 || static_cast<size_t>(capacity) > SIZE_MAX / sizeof(LokcContact)) {
        ZkWarning(0, "ZkIntersectResult::ZkIntersectResult: contact capacity %d is out of range; room for none.\n",
                  capacity);
        capacity = 0;
    }
    // Zeroed memory starts with counts of 0, no pair and no contacts.
    mResult = static_cast<LokcIntersectResult *>(ZkMemory::createZeroed(sizeof(LokcIntersectResult)));
    if (!mResult) {
        ZkWarning(0, "ZkIntersectResult::ZkIntersectResult: not enough memory for a result.\n");
        return;
    }
    if (capacity > 0) {
        mResult->contacts =
            static_cast<LokcContact *>(ZkMemory::createZeroed(sizeof(LokcContact) * static_cast<size_t>(capacity)));
        if (!mResult->contacts) {
            ZkWarning(0, "ZkIntersectResult::ZkIntersectResult: not enough memory for %d contacts; room for none.\n",
                      capacity);
            capacity = 0;
        }
    }
    // Records the capacity actually obtained, which is 0 after any failure.
    mResult->contactMaxCount = capacity;
}

void ZkIntersectResult::release()
{
    // Only owned storage is freed, but the pointer is dropped in both cases.
    if (mOwnsResult && mResult) {
        if (mResult->contacts)
            ZkMemory::destroy(mResult->contacts);
        ZkMemory::destroy(mResult);
    }
    mResult = nullptr;
}

void ZkIntersectResult::getCollisionGeometryPair(ZkCollisionGeometry **g1, ZkCollisionGeometry **g2) const
{
    // Without a result or pair, *g1 and *g2 are not written.
    if (!mResult || !mResult->pair)
        return;
    if (g1)
        *g1 = static_cast<ZkCollisionGeometry *>(LokcModelGetUserData(mResult->pair->model1));
    if (g2)
        *g2 = static_cast<ZkCollisionGeometry *>(LokcModelGetUserData(mResult->pair->model2));
}

int ZkIntersectResult::getContactMaxCount() const { return mResult ? mResult->contactMaxCount : 0; }

// This is the raw stored count and can exceed the capacity. Iteration uses the clamped count
// instead.
int ZkIntersectResult::getContactCount() const { return mResult ? mResult->contactCount : 0; }

int ZkIntersectResult::getGroupCount() const { return mResult ? mResult->groupCount : 0; }

ZkReal ZkIntersectResult::getSafeTime() const { return mResult ? mResult->timeOfImpact : 0.0; }

bool ZkIntersectResult::isPairTouching() const { return mResult && mResult->touch != 0; }

void ZkIntersectResult::getContactsNormal(ZkVector3 &normal) const
{
    if (!mResult) {
        ZkFatalError(0, "ZkIntersectResult::getContactsNormal: no result");
        return;
    }
    // If ZkFatalError returns, normal is left unchanged.
    if (mResult->contactCount <= 0) {
        ZkFatalError(0, "ZkIntersectResult::getContactsNormal: contact count is 0");
        return;
    }
    normal = ZkVector3(mResult->normal[0], mResult->normal[1], mResult->normal[2]);
}

bool ZkIntersectResult::checkGroup(int i, const char *operation) const
{
    if (!mResult) {
        ZkFatalError(0, "ZkIntersectResult::%s: no result", operation);
        return false;
    }
    if (i < 0 || i >= readableGroups(mResult)) {
        ZkFatalError(0, "ZkIntersectResult::%s: group index invalid", operation);
        return false;
    }
    return true;
}

void ZkIntersectResult::getGroupNormal(int i, ZkVector3 &normal) const
{
    if (!checkGroup(i, "getGroupNormal"))
        return;
    const lsVec3 &n = mResult->groups[i].normal;
    normal = ZkVector3(n[0], n[1], n[2]);
}

ZkReal ZkIntersectResult::getGroupSurface(int i) const
{
    return checkGroup(i, "getGroupSurface") ? mResult->groups[i].surface : 0.0;
}

int ZkIntersectResult::getGroupContactCount(int i) const
{
    return checkGroup(i, "getGroupContactCount") ? mResult->groups[i].contactCount : 0;
}

int ZkIntersectResult::getGroupFirstContactIndex(int i) const
{
    if (!mResult || i < 0 || i >= readableGroups(mResult)) {
        ZkFatalError(0, "ZkIntersectResult::getGroupFirstContactIndex: group index invalid");
        return 0;
    }
    int first = 0;
    // Groups are stored consecutively, so the start is the sum of the earlier counts. Counts 3, 2,
    // 4 give group 2 a start of 5.
    for (int g = 0; g < i; ++g)
        first += mResult->groups[g].contactCount;
    return first;
}

ZkIntersectResult::CollisionContactIterator ZkIntersectResult::collisionContactBegin() const
{
    return mResult ? CollisionContactIterator(mResult->contacts, mResult) : CollisionContactIterator();
}

ZkIntersectResult::CollisionContactIterator ZkIntersectResult::collisionContactEnd() const
{
    // With no result or no contacts, end equals begin, which gives an empty range.
    if (!mResult || !mResult->contacts)
        return collisionContactBegin();
    return CollisionContactIterator(mResult->contacts + readableContacts(mResult), mResult);
}

} // namespace Zk
