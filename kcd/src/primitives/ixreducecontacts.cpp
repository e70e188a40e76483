/*
 * Clears both model pointers of every local contact, reduces the array about a copy of the
 * result's normal, stores the reduced count, reports a count above capacity and returns whether
 * any contact remains.
 */
#include "kcd/src/primitives/ixreducecontacts.h"

#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"

int LokcReduceLocalContacts(LokcIntersectResult *result, LokcContact *contacts, int count)
{
    for (int i = 0; i < count; ++i)
        contacts[i].model1 = contacts[i].model2 = nullptr;
    const lsVec3 normal = result->normal;
    count = LokcContactSimplify(normal, contacts, count, result);
    result->contactCount = count;
    if (count > result->contactMaxCount)
        LokcError(gLokcCoreErrorList, kLokcErrorContactPoolFull, "");
    return count > 0;
}
