/*
 * Backs the class-type macros. checkID warns about an id outside the defined range, buildIDVector
 * joins a class's id to its parents' id vectors, and contains searches such a vector linearly.
 */
#include "api/foundation/zkclasstype.h"

#include "api/foundation/zkmessages.h"

namespace Zk {
namespace ZkClassType {

int checkID(int id, const char *className)
{
    if (id < kFirstID || id > kLastID)
        ZkWarning(0, "Class ID undefined. Please define a valid class ID for class: %s\n", className ? className : "");
    return id;
}

ZkArray<int> buildIDVector(int id, std::initializer_list<const ZkArray<int> *> parents)
{
    // Summing the parents' lengths first lets one reserve hold the whole vector; e.g. id 270 with
    // parents of 2 and 1 ids gives size 4.
    size_t size = 1;
    for (const ZkArray<int> *parent : parents)
        size += parent->size();
    ZkArray<int> vector;
    vector.reserve(size);
    vector.push_back(id);
    for (const ZkArray<int> *parent : parents)
        vector.insert(vector.end(), parent->begin(), parent->end());
    return vector;
}

bool contains(const ZkArray<int> &vector, int id)
{
    for (int element : vector)
        if (element == id)
            return true;
    return false;
}

} // namespace ZkClassType
} // namespace Zk
