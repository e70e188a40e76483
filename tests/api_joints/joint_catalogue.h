/*
 * Describes each joint class as a JointClass row: a factory for a default-constructed instance,
 * plus the values a fresh instance is expected to report. entry<J> builds a row from a joint type
 * and reads its static class type once, and catalogue() holds every row in one function-local
 * table that callers walk. The P and A strings are shared equation names, while Equation,
 * Coordinate and FrictionSlot hold the lists for each row.
 */
#ifndef TESTS_API_JOINTS_JOINT_CATALOGUE_H
#define TESTS_API_JOINTS_JOINT_CATALOGUE_H

// The 24 joint classes as data: how to build each one, and what a new one must
// report (class id and name, record type, part slots, named equations in
// order, coordinates, friction slots of the record rows).

#include <functional>
#include <string>
#include <vector>

#include "api/constraints/zkangular3.h"
#include "api/constraints/zkangularposition3.h"
#include "api/constraints/zkballandsocket.h"
#include "api/constraints/zkcarwheel.h"
#include "api/constraints/zkconeconstraint.h"
#include "api/constraints/zkcylindrical.h"
#include "api/constraints/zkdifferential.h"
#include "api/constraints/zkdoublehinge.h"
#include "api/constraints/zkgearratio.h"
#include "api/constraints/zkhinge.h"
#include "api/constraints/zkhomokinetic.h"
#include "api/constraints/zklinear.h"
#include "api/constraints/zkmotorconstraint.h"
#include "api/constraints/zkprismatic.h"
#include "api/constraints/zkrpro.h"
#include "api/constraints/zkscrewjoint.h"
#include "api/constraints/zkspring.h"
#include "api/constraints/zkuniversal.h"
#include "api/constraints/zkwheelconstraint.h"
#include "api/constraints/zkwinch.h"

namespace joints {

// kOther covers coordinates that are neither linear nor angular, such as the Distance coordinate
// of ZkDoubleHinge and of ZkSpring.
enum CoordinateKind { kLinear = 0, kAngular = 1, kOther = 2 };

// One named equation: the row it occupies and its name. A joint's list follows naming order, which
// need not be row order; for example, ZkHinge lists row 4 before row 3.
struct Equation {
    int row;
    std::string name;
};

// limit need not match the coordinate's place in the list: ZkCarWheel's third coordinate, Wheel,
// has limit 1. In the table, referencePart is always 0 or 1.
struct Coordinate {
    int limit;
    std::string name;
    CoordinateKind kind;
    int frictionSlot;   // -1: none
    int referencePart;
};

// Maps an equation row to a friction slot. The mapping is not the identity: ZkHinge sends row 3 to
// slot 5 and row 4 to slot 4.
struct FrictionSlot {
    int row;
    int slot;
};

// parts is 2 for most joints, 4 for ZkGearRatio, ZkScrewJoint and ZkWinch, and 6 for
// ZkDifferential.
struct JointClass {
    std::string name;
    int classId;
    int recordType;
    int parts;
    // Each call returns a new heap-allocated joint that nothing else holds, so the caller must
    // delete it or hand it to an owner.
    std::function<Zk::ZkConstraint *()> create;   // default constructor
    std::vector<Equation> equations;
    std::vector<Coordinate> coordinates;
    std::vector<FrictionSlot> friction;
    int staticClassType;                          // through the class's static
};

// Equation names shared by the positional and angular rows. Const namespace-scope objects have
// internal linkage, so each including file gets its own copy.
const char *const P0 = "Primary axis position";
const char *const P1 = "Secondary axis position";
const char *const P2 = "Third axis position";
const char *const A0 = "Primary axis orientation";
const char *const A1 = "Secondary axis orientation";
const char *const A2 = "Third axis orientation";

// The lambda captures nothing and J is fixed by the template, so one row never depends on another.
// getStaticClassType is called once, when the row is built, and the three lists are moved into the
// row rather than copied.
template <class J>
JointClass entry(const char *name, int id, int recordType, int parts, std::vector<Equation> equations,
                 std::vector<Coordinate> coordinates, std::vector<FrictionSlot> friction)
{
    return JointClass{name,
                      id,
                      recordType,
                      parts,
                      [] { return static_cast<Zk::ZkConstraint *>(new J()); },
                      std::move(equations),
                      std::move(coordinates),
                      std::move(friction),
                      J::getStaticClassType()};
}

// Being inline, the function gives every translation unit one shared table. The table is built on
// the first call, where C++11 makes local static initialization thread-safe, and it is returned by
// reference.
inline const std::vector<JointClass> &catalogue()
{
    using namespace Zk;
    // Rows run alphabetically by class name, so neither class id nor record type rises with
    // position. Empty braces mean no entries of that kind; for example, ZkMotorConstraint has a
    // coordinate but no equations.
    static const std::vector<JointClass> table = {
        entry<ZkAngular1Position3>("ZkAngular1Position3", 388, 24, 2, {{0, A1}, {1, A2}},
                                   {{0, "Angular", kAngular, 3, 0},
                                    {1, "Linear0", kLinear, 0, 0},
                                    {2, "Linear1", kLinear, 1, 0},
                                    {3, "Linear2", kLinear, 2, 0}},
                                   {{0, 4}, {1, 5}}),
        entry<ZkAngular2Position3>("ZkAngular2Position3", 389, 25, 2, {{0, A2}},
                                   {{0, "Angular0", kAngular, 3, 0},
                                    {1, "Angular1", kAngular, 4, 1},
                                    {2, "Linear0", kLinear, 0, 0},
                                    {3, "Linear1", kLinear, 1, 0},
                                    {4, "Linear2", kLinear, 2, 0}},
                                   {{0, 5}}),
        entry<ZkAngular3>("ZkAngular3", 279, 13, 2, {{0, A0}, {1, A1}, {2, A2}}, {}, {}),
        entry<ZkBallAndSocket>("ZkBallAndSocket", 280, 0, 2, {{0, P0}, {1, P1}, {2, P2}}, {},
                               {{0, 0}, {1, 1}, {2, 2}}),
        entry<ZkCarWheel>("ZkCarWheel", 282, 3, 2, {{0, P1}, {1, P2}, {2, A2}},
                          {{0, "Suspension", kLinear, 0, 0},
                           {2, "Steering", kAngular, 3, 0},
                           {1, "Wheel", kAngular, 4, 1}},
                          {{0, 1}, {1, 2}, {2, 5}}),
        entry<ZkConeConstraint>("ZkConeConstraint", 281, 15, 2, {{0, A0}}, {}, {}),
        entry<ZkCylindrical>("ZkCylindrical", 283, 19, 2, {{0, P1}, {1, P2}, {3, A1}, {2, A2}},
                             {{0, "Linear", kLinear, 0, 0}, {1, "Angular", kAngular, 3, 0}},
                             {{0, 1}, {1, 2}, {2, 5}, {3, 4}}),
        entry<ZkDifferential>("ZkDifferential", 284, 22, 6, {{0, "Primary axis angular velocity"}}, {}, {}),
        entry<ZkDistanceJoint>("ZkDistanceJoint", 285, 20, 2, {{0, "Distance"}}, {}, {}),
        entry<ZkDoubleHinge>("ZkDoubleHinge", 286, 21, 2, {{1, P0}, {3, A1}, {2, A2}},
                             {{0, "Distance", kOther, -1, 0},
                              {1, "Torsion", kAngular, 3, 0},
                              {2, "Wheel", kAngular, 3, 1}},
                             {}),
        entry<ZkGearRatio>("ZkGearRatio", 287, 16, 4, {{0, "Primary axis angular velocity"}}, {}, {}),
        entry<ZkHinge>("ZkHinge", 288, 1, 2, {{0, P0}, {1, P1}, {2, P2}, {4, A1}, {3, A2}},
                       {{0, "Angular", kAngular, 3, 1}}, {{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 4}}),
        entry<ZkHomokinetic>("ZkHomokinetic", 387, 9, 2, {{0, P0}, {1, P1}, {2, P2}, {3, A1}}, {},
                             {{0, 0}, {1, 1}, {2, 2}, {3, 3}}),
        entry<ZkLinear1>("ZkLinear1", 289, 10, 2, {{0, P0}}, {}, {}),
        entry<ZkLinear2>("ZkLinear2", 290, 11, 2, {{0, P1}, {1, P2}}, {}, {}),
        entry<ZkLinear3>("ZkLinear3", 291, 12, 2, {{0, P1}, {1, P2}, {2, A0}}, {}, {}),
        entry<ZkMotorConstraint>("ZkMotorConstraint", 407, 26, 2, {}, {{0, "Coordinate", kAngular, 3, 0}}, {}),
        entry<ZkPrismatic>("ZkPrismatic", 292, 2, 2, {{0, P1}, {1, P2}, {2, A0}, {3, A1}, {4, A2}},
                           {{0, "Linear", kLinear, 0, 0}}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}),
        entry<ZkRPRO>("ZkRPRO", 298, 7, 2, {{0, P0}, {1, P1}, {2, P2}, {3, A0}, {4, A1}, {5, A2}}, {},
                      {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}),
        entry<ZkScrewJoint>("ZkScrewJoint", 293, 17, 4, {{0, "ScrewJoint equation"}}, {}, {}),
        entry<ZkSpring>("ZkSpring", 294, 14, 2, {}, {{0, "Distance", kOther, -1, 0}}, {}),
        entry<ZkUniversal>("ZkUniversal", 295, 8, 2, {{0, P0}, {1, P1}, {2, P2}, {3, A2}},
                           {{0, "Angular0", kAngular, 3, 0}, {1, "Angular1", kAngular, 4, 1}},
                           {{0, 0}, {1, 1}, {2, 2}, {3, 5}}),
        entry<ZkWheelConstraint>("ZkWheelConstraint", 296, 4, 2, {{1, P2}, {2, A2}},
                                 {{0, "Vertical", kLinear, 0, 0},
                                  {1, "Lateral", kLinear, 1, 0},
                                  {2, "Steering", kAngular, 3, 0},
                                  {3, "Pitch", kAngular, 4, 1}},
                                 {{1, 2}, {2, 5}}),
        entry<ZkWinch>("ZkWinch", 297, 18, 4, {{0, "Distance"}}, {}, {}),
    };
    // The reference stays valid for the rest of the program.
    return table;
}

} // namespace joints

#endif
