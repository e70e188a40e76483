#ifndef TESTS_API_SIMULATION_ASSEMBLY_TREE_FIXTURE_H
#define TESTS_API_SIMULATION_ASSEMBLY_TREE_FIXTURE_H

// Helpers of the tests that move, weigh and merge whole assembly trees.

#include <gtest/gtest.h>

#include "api/foundation/zktransform.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkentity.h"

namespace assembly_tree_fixture {

// A rigid transform with the rotation of the Euler angles (rad) in the
// default order and the translation t (m).
inline Zk::ZkTransform pose(double a, double b, double c, double x, double y, double z)
{
    return Zk::ZkTransform::createFromTranslationAndEulerAngles(Zk::ZkVector3(x, y, z), Zk::ZkVector3(a, b, c),
                                                                Zk::ZkEulerAngles::defaultEulerOrder);
}

inline const Zk::ZkReal (*rows(const Zk::ZkTransform &t))[4]
{
    return reinterpret_cast<const Zk::ZkReal(*)[4]>(t.data());
}

// Rotation and translation of a and b agree within tol.
inline void expectSameTransform(const Zk::ZkTransform &a, const Zk::ZkTransform &b, double tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a[i][j], b[i][j], tol) << "element " << i << "," << j;
}

// An assembly kind that, like a cable, offers only one of its entities (the
// one given, or none) to its tree's reference-frame search.
class OneCandidateAssembly : public Zk::ZkAssembly {
public:
    Zk::ZkEntity *candidate = nullptr;
    Zk::ZkEntity *_referenceFrameCandidate(Zk::ZkEntity *e) const override { return e == candidate ? e : nullptr; }
};

} // namespace assembly_tree_fixture

#endif
