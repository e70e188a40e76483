#ifndef ZKCOLLISIONGEOMETRYPAIR_H
#define ZKCOLLISIONGEOMETRYPAIR_H

#include "kcd/src/frame/kcdinteractions.h"

namespace Zk {

class ZkCollisionGeometry;

// The class layer's face of one overlapping pair of models in a collision
// space: a view over the space's pair record, valid while the pair exists.
// A view without record answers nulls, false and null.
class ZkCollisionGeometryPair {
public:
    explicit ZkCollisionGeometryPair(LokcModelPair *pair) : mPair(pair) {}

    const char *getClassName() const { return "ZkCollisionGeometryPair"; }
    // The collision geometries of the pair's first and second model.
    void getCollisionGeometryPair(ZkCollisionGeometry **cg1, ZkCollisionGeometry **cg2) const;
    // Whether the pair touched at its last test.
    bool getWasIntersecting() const;
    // The pair's user pointer.
    void *getUserData() const;
    void setUserData(void *data);

    LokcModelPair *getLokcModelPair() const { return mPair; }

private:
    LokcModelPair *mPair;
};

} // namespace Zk

#endif
