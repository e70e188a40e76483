// The properties record: fitting the segment length, refusing records that
// cannot be built, per-length stiffness, relaxation and level-of-detail
// settings, and copies that do not share the source's resources.

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

#include "api/collision/zkcollisiongeometry.h"
#include "api/constraints/zkprismatic.h"
#include "api_cables/cable_fixture.h"

namespace test_cable_properties {

using cable_fixture::Capture;
using cable_fixture::CableScene;
using cable_fixture::RecordCable;
using Zk::ZkCableProperties;

typedef CableScene CableProperties;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FitCase {
    double segMin, segMax;
    double segment, reference;
    bool warns;
};

TEST_F(CableProperties, SegmentLengthIsFittedIntoItsBounds)
{
    // Length 10 over 11 parts asks for segments of 1.
    const FitCase cases[] = {{0.5, 2, 1.0, 10.0, false}, {2, 4, 2.0, 20.0, true}, {0.1, 0.5, 0.3, 3.0, false}};
    for (const FitCase &c : cases) {
        RecordCable *cable = new RecordCable();
        Capture capture;
        ZkCableProperties *p = cable->build(1, ZkCableProperties::kGeometryNone, 0.1, c.segMin, c.segMax, 10, 11, 12);
        EXPECT_NEAR(p->getSegmentLength(), c.segment, 1e-15);
        EXPECT_NEAR(p->getRefLength(), c.reference, 1e-14);
        EXPECT_EQ(capture.count(capture.warnings, "desired length, initial segment count"), c.warns ? 1 : 0);
        EXPECT_EQ(capture.total(), c.warns ? 1u : 0u);
        EXPECT_EQ(p->getPoolMaxSize(), 12);
        delete cable;
    }
}

struct BadRecord {
    const char *what;
    double density, radius, segMin, segMax, length;
    int parts, pool;
    int type;
    const char *report;
    // Said as a warning in both configurations (the others are fatal in
    // the debug one).
    bool warning = false;
};

// A record that cannot be built is reported and stays empty: no part can be
// taken from it, and nothing divides by a part count or a length of zero.
TEST_F(CableProperties, RecordsThatCannotBeBuiltStayEmpty)
{
    const BadRecord cases[] = {
        {"pool of 2", 1, 0.1, 0.5, 2, 10, 11, 2, 0, "part count must be larger than 2"},
        {"negative pool", 1, 0.1, 0.5, 2, 10, 11, -5, 0, "part count must be larger than 2"},
        {"huge pool", 1, 0.1, 0.5, 2, 10, 11, INT_MAX, 0, "above the pool limit"},
        {"zero density", 0, 0.1, 0.5, 2, 10, 11, 12, 0, "part mass must be larger than 0"},
        {"NaN density", kNaN, 0.1, 0.5, 2, 10, 11, 12, 0, "part mass must be larger than 0"},
        {"negative length", 1, 0.1, 0.5, 2, -10, 11, 12, 0, "cable length must be larger than 0"},
        {"NaN radius", 1, kNaN, 0.5, 2, 10, 11, 12, 0, "cable radius must be larger than 0"},
        {"one part", 1, 0.1, 0.5, 2, 10, 1, 12, 0, "initial part count must be at least 2"},
        {"inverted bounds", 1, 0.1, 2, 0.5, 10, 11, 12, 0, "segment length out of bounds"},
        {"NaN minimum", 1, 0.1, kNaN, 2, 10, 11, 12, 0, "segment length out of bounds"},
        {"zero minimum", 1, 0.1, 0, 2, 10, 11, 12, 0, "segment length out of bounds"},
        {"unknown type", 1, 0.1, 0.5, 2, 10, 11, 12, 7, "unknown cable geometry type"},
        // Lengths no position could hold, given or made by the minimum.
        {"absurd length", 1, 0.1, 0.5, 2, 1e300, 11, 12, 0, "cable length 1e+300 m is above 1e+15 m", true},
        {"absurd minimum", 1, 0.1, 1e14, 1e15, 10, 101, 12, 0, "cable length 1e+16 m is above 1e+15 m", true},
    };
    for (const BadRecord &c : cases) {
        SCOPED_TRACE(c.what);
        RecordCable *cable = new RecordCable();
        Capture capture;
        ZkCableProperties *p = cable->build(c.density, static_cast<ZkCableProperties::CableGeometryType>(c.type),
                                            c.radius, c.segMin, c.segMax, c.length, c.parts, c.pool);
        if (c.warning)
            EXPECT_EQ(capture.count(capture.warnings, c.report), 1);
        else
            EXPECT_TRUE(capture.hasReport(c.report));
        EXPECT_EQ(p->getPoolMaxSize(), 0);
        EXPECT_EQ(p->getPoolSize(), 0);
        EXPECT_EQ(cable->getEntityCountBase(), 0u);
        EXPECT_EQ(p->pullPart(cable), nullptr);
        EXPECT_EQ(p->pullConstraint(), nullptr);
        p->addPoolReserve(5);
        EXPECT_EQ(p->getPoolReserve(), 0);
        delete cable;
    }
    // Three parts are enough.
    RecordCable *cable = new RecordCable();
    Capture capture;
    ZkCableProperties *p = cable->build(1, ZkCableProperties::kGeometryNone, 0.1, 0.5, 2, 10, 11, 3);
    EXPECT_EQ(capture.total(), 0u);
    EXPECT_EQ(p->getPoolMaxSize(), 3);
    EXPECT_EQ(cable->getEntityCountBase(), 3u);
    EXPECT_EQ(cable->getConstraintCountBase(), 2u);
    delete cable;
}

TEST_F(CableProperties, ConstraintLengthScalesStiffnessPerUnitLength)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(1, ZkCableProperties::kGeometryNone, 0.1, 0.5, 4, 10, 11, 5);
    Zk::ZkConstraint *c = cable->constraint(0);
    p->setConstraintLength(c, 2);
    EXPECT_EQ(ZkCableProperties::getConstraintLength(c), 2.0);
    // The records keep stiffness and damping through the solver's softness
    // form: equal to rounding.
    EXPECT_NEAR(c->getRelaxationStiffness(Zk::ZkPrismatic::kConstraintA0), 50000.0, 1e-9);
    EXPECT_NEAR(c->getRelaxationDamping(Zk::ZkPrismatic::kConstraintA0), 5000.0, 1e-9);
    for (int e : {Zk::ZkPrismatic::kConstraintA1, Zk::ZkPrismatic::kConstraintA2}) {
        EXPECT_NEAR(c->getRelaxationStiffness(e), 5000.0, 1e-9);
        EXPECT_NEAR(c->getRelaxationDamping(e), 500.0, 1e-9);
    }
    EXPECT_NEAR(c->getLockStiffness(0), 50000.0, 1e-9);
    EXPECT_NEAR(c->getLockDamping(0), 5000.0, 1e-9);
    // Lengths that are not positive and finite change nothing.
    for (double bad : {0.0, -1.0, kNaN, HUGE_VAL}) {
        Capture capture;
        p->setConstraintLength(c, bad);
        EXPECT_EQ(capture.count(capture.warnings, "should never get a negative length"), 1);
        EXPECT_EQ(ZkCableProperties::getConstraintLength(c), 2.0);
        EXPECT_NEAR(c->getLockStiffness(0), 50000.0, 1e-9);
    }
    delete cable;
}

// The lock force bounds of the segments' coordinate 0: the elongation bound
// is the minimum (-f), the compression bound the maximum (f), each applied
// to every segment. A bound that is not positive and finite is refused and
// said in both configurations (fatal in the debug one).
TEST_F(CableProperties, MaximumForcesApplyToEverySegmentAndBadOnesAreSaid)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(1, ZkCableProperties::kGeometryNone, 0.1, 0.5, 4, 10, 11, 5);
    p->setElongationMaxForce(300);
    p->setCompressionMaxForce(20);
    for (int i = 0; i < 4; ++i) {
        double mn = 0, mx = 0;
        cable->constraint(i)->getLockMinimumAndMaximumForce(0, &mn, &mx);
        EXPECT_EQ(mn, -300.0);
        EXPECT_EQ(mx, 20.0);
    }
    for (double bad : {0.0, -1.0, kNaN, HUGE_VAL}) {
        SCOPED_TRACE(bad);
        Capture capture;
        p->setElongationMaxForce(bad);
        p->setCompressionMaxForce(bad);
        EXPECT_EQ(capture.count(capture.fatals, "maxForce must be larger than 0") +
                      capture.count(capture.warnings, "maxForce must be larger than 0"),
                  2);
        EXPECT_TRUE(capture.hasReport("maxForce must be larger than 0"));
        EXPECT_EQ(p->getElongationMaxForce(), 300.0);
        EXPECT_EQ(p->getCompressionMaxForce(), 20.0);
    }
    delete cable;
}

TEST_F(CableProperties, RelaxationSettersKeepToTheirEquations)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(1, ZkCableProperties::kGeometryNone, 0.1, 0.5, 4, 10, 11, 5);
    {
        Capture capture;
        p->setRelaxConstraint(5, 1, 2);
        EXPECT_TRUE(capture.has("index must be one of ZkPrismatic::kConstraintA0"));
        double k = -1, d = -1;
        p->getRelaxConstraint(5, k, d);
        EXPECT_EQ(k, -1.0);
        EXPECT_EQ(d, -1.0);
        EXPECT_EQ(capture.warnings.size(), 2u);
    }
    EXPECT_EQ(p->getUnitTorsionStiffness(), 100000.0);
    EXPECT_EQ(p->getUnitBendingStiffness1(), 10000.0);
    EXPECT_EQ(p->getUnitBendingStiffness2(), 10000.0);
    p->setRelaxConstraint(Zk::ZkPrismatic::kConstraintA2, 3, 4);
    double k = 0, d = 0;
    p->getRelaxConstraint(Zk::ZkPrismatic::kConstraintA2, k, d);
    EXPECT_EQ(k, 3.0);
    EXPECT_EQ(d, 4.0);
    EXPECT_EQ(p->getUnitBendingStiffness1(), 10000.0);
    // Isotropic bending: switching on copies direction 1; each setter then
    // sets both directions.
    p->setIsotropicBendingResistance(true);
    EXPECT_EQ(p->getUnitBendingStiffness2(), 10000.0);
    p->setUnitBendingStiffness2(7);
    EXPECT_EQ(p->getUnitBendingStiffness1(), 7.0);
    EXPECT_EQ(p->getUnitBendingStiffness2(), 7.0);
    delete cable;
}

TEST_F(CableProperties, LevelOfDetailLimits)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(1, ZkCableProperties::kGeometryNone, 0.1, 0.5, 4, 10, 11, 5);
    double up = 0, down = 0;
    p->getLODRadiusOfCurvatureLimits(&up, &down);
    EXPECT_NEAR(up, 3.149, 1e-12);
    EXPECT_NEAR(down, 10.0, 1e-12);
    {
        // Inverted limits are refused and change nothing.
        Capture capture;
        p->setLODRadiusOfCurvatureLimits(3, 3);
        p->setLODCurvatureLimits(0.9, 0.8);
        EXPECT_EQ(capture.fatals.size(), 2u);
        p->getLODRadiusOfCurvatureLimits(&up, &down);
        EXPECT_NEAR(up, 3.149, 1e-12);
        EXPECT_NEAR(down, 10.0, 1e-12);
    }
    p->setLODRadiusOfCurvatureLimits(2, DBL_MAX);
    EXPECT_EQ(p->getLODCurvatureLimitDown(), 1.0);
    p->getLODRadiusOfCurvatureLimits(&up, &down);
    EXPECT_EQ(down, DBL_MAX);
    {
        Capture capture;
        EXPECT_TRUE(p->isLODEnabled());
        p->setLODTestFrameCount(INT_MAX, INT_MAX);
        EXPECT_FALSE(p->isLODEnabled());
        EXPECT_EQ(capture.total(), 0u);
        // Limits within a factor 2 switch it off again with a message.
        p->setLODTestFrameCount(1, 10);
        EXPECT_TRUE(p->isLODEnabled());
        p->setLODSegmentLengthLimits(1, 1.5);
        EXPECT_FALSE(p->isLODEnabled());
        EXPECT_TRUE(capture.has("must be larger than 2 to avoid confusion"));
        p->setLODSegmentLengthLimits(kNaN, 1.5);
        EXPECT_EQ(p->getSegmentLengthMin(), 1.0);
    }
    {
        Capture capture;
        p->setAutoSleepThreshold(0, 0, 0, 1e-3);
        EXPECT_TRUE(p->getSleepTestEnabled());
        p->setAutoSleepThreshold(0, 0, 0, 0);
        EXPECT_FALSE(p->getSleepTestEnabled());
        p->setKinematicMaxDisplacement(0.001, 0.0002);
        EXPECT_EQ(p->getMaxElongationForKinematic(), 0.001);
        EXPECT_NEAR(p->getMaxElongationForKinematicSquared(), 1e-6, 1e-21);
    }
    delete cable;
}

// What the setters below store, in the record and in a part's fluid data.
std::vector<double> settings(ZkCableProperties *p, Zk::ZkPart *part)
{
    const Zk::ZkCollisionGeometry::FluidInteractionData *fluid =
        part->getCollisionGeometry(0)->getFluidInteractionData();
    return {p->getFluidInteractionDragCoeff(),
            p->getFluidInteractionBuoyancyScale(),
            p->getFluidInteractionEnabled() ? 1.0 : 0.0,
            fluid ? fluid->mDragCoefficients[0] : -1,
            fluid ? fluid->mBuoyancyScale : -1,
            p->getUnitTorsionStiffness(),
            p->getUnitTorsionDamping(),
            p->getUnitBendingStiffness1(),
            p->getUnitBendingDamping1(),
            p->getUnitBendingStiffness2(),
            p->getUnitBendingDamping2(),
            p->getUnitElongationStiffness(),
            p->getUnitElongationDamping(),
            p->getMaxElongationForKinematic(),
            p->getMaxDisplacementForKinematic(),
            p->getSleepTestEnabled() ? 1.0 : 0.0,
            part->getAutoSleepLinearSpeedThreshold(),
            p->getRefLength(),
            p->getIntersectSubscriber().mCullingLength,
            p->getIntersectSubscriber().mContactCullingMaxPenetration,
            static_cast<double>(p->getKinematicPartStart()),
            static_cast<double>(p->getCompositeCapsuleMaxCount())};
}

struct BadSetter {
    const char *name;
    std::function<void(ZkCableProperties *, double)> set;
    // A stiffness of 0 is refused too; a drag, damping or threshold of 0 is
    // a value.
    bool positive;
};

// A value that is not a number the cable can use (NaN, an infinity, a
// negative one, and 0 where a stiffness is asked for) is refused by every
// setter: a warning names the setter and the value, and nothing is stored,
// neither in the record nor in the parts' fluid data. The drag of
// setFluidInteraction(true, drag, 1) used to be stored as given.
TEST_F(CableProperties, EverySetterRefusesValuesItCannotUseAndStoresNothing)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(1, ZkCableProperties::kGeometryCapsule, 0.05, 0.5, 4, 10, 11, 5);
    p->setFluidInteraction(true, 0.5, 1);
    typedef ZkCableProperties P;
    const int A1 = Zk::ZkPrismatic::kConstraintA1;
    const BadSetter setters[] = {
        {"setFluidInteraction", [](P *q, double v) { q->setFluidInteraction(true, v, 1); }, false},
        {"setFluidInteraction", [](P *q, double v) { q->setFluidInteraction(true, 1, v); }, false},
        {"setFluidInteractionDragCoeff", [](P *q, double v) { q->setFluidInteractionDragCoeff(v); }, false},
        {"setFluidInteractionBuoyancyScale", [](P *q, double v) { q->setFluidInteractionBuoyancyScale(v); }, false},
        {"setRelaxCable", [](P *q, double v) { q->setRelaxCable(1, 1, v, 1, 1, 1); }, true},
        {"setRelaxCable", [](P *q, double v) { q->setRelaxCable(1, 1, 1, 1, 1, v); }, false},
        {"setRelaxConstraint", [A1](P *q, double v) { q->setRelaxConstraint(A1, v, 1); }, true},
        {"setRelaxConstraint", [A1](P *q, double v) { q->setRelaxConstraint(A1, 1, v); }, false},
        {"setElongationStiffnessAndDamping", [](P *q, double v) { q->setElongationStiffnessAndDamping(v, 1); }, true},
        {"setElongationStiffnessAndDamping", [](P *q, double v) { q->setElongationStiffnessAndDamping(1, v); }, false},
        {"setUnitTorsionStiffness", [](P *q, double v) { q->setUnitTorsionStiffness(v); }, true},
        {"setUnitTorsionDamping", [](P *q, double v) { q->setUnitTorsionDamping(v); }, false},
        {"setUnitBendingStiffness1", [](P *q, double v) { q->setUnitBendingStiffness1(v); }, true},
        {"setUnitBendingDamping1", [](P *q, double v) { q->setUnitBendingDamping1(v); }, false},
        {"setUnitBendingStiffness2", [](P *q, double v) { q->setUnitBendingStiffness2(v); }, true},
        {"setUnitBendingDamping2", [](P *q, double v) { q->setUnitBendingDamping2(v); }, false},
        {"setUnitElongationStiffness", [](P *q, double v) { q->setUnitElongationStiffness(v); }, true},
        {"setUnitElongationDamping", [](P *q, double v) { q->setUnitElongationDamping(v); }, false},
        {"setKinematicMaxDisplacement", [](P *q, double v) { q->setKinematicMaxDisplacement(v, 0.1); }, false},
        {"setKinematicMaxDisplacement", [](P *q, double v) { q->setKinematicMaxDisplacement(0.1, v); }, false},
        {"setAutoSleepThreshold", [](P *q, double v) { q->setAutoSleepThreshold(0, 0, 0, v); }, false},
        {"setAutoSleepThreshold", [](P *q, double v) { q->setAutoSleepThreshold(v, 1, 1, 1); }, false},
        {"setRefLenght", [](P *q, double v) { q->setRefLenght(v); }, true},
        {"setCullingLength", [](P *q, double v) { q->setCullingLength(v); }, false},
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> before = settings(p, cable->part(1));
    for (const BadSetter &s : setters) {
        std::vector<double> bad = {kNaN, inf, -inf, -1};
        if (s.positive)
            bad.push_back(0);
        for (double v : bad) {
            char value[32];
            std::snprintf(value, sizeof value, "%g", v);
            SCOPED_TRACE(std::string(s.name) + " " + value);
            Capture capture;
            s.set(p, v);
            ASSERT_EQ(capture.warnings.size(), 1u);
            const std::string &w = capture.warnings[0];
            EXPECT_NE(w.find(std::string("ZkCableProperties::") + s.name + ": "), std::string::npos) << w;
            EXPECT_NE(w.find(std::string(" ") + value + " must be"), std::string::npos) << w;
            EXPECT_EQ(settings(p, cable->part(1)), before);
        }
    }
    // Counts: a start outside the parts' indices, a composite of no capsule
    // or of more than a part could ever need; a penetration that is no number.
    {
        Capture capture;
        for (int start : {-1, INT_MIN, INT_MAX})
            p->setKinematicPartStart(start);
        for (int n : {0, -3, INT_MAX})
            p->setCompositeCapsuleMaxCount(n);
        p->setContactCullingMaxPenetration(kNaN);
        p->setRefLenght(1e300);
        EXPECT_EQ(capture.count(capture.warnings, "setKinematicPartStart: start"), 3);
        EXPECT_EQ(capture.count(capture.warnings, "setCompositeCapsuleMaxCount: count"), 3);
        EXPECT_EQ(capture.count(capture.warnings, "setContactCullingMaxPenetration: penetration nan"), 1);
        EXPECT_EQ(capture.count(capture.warnings, "setRefLenght: length 1e+300 m is above"), 1);
        EXPECT_EQ(settings(p, cable->part(1)), before);
    }
    // The values themselves still pass: a drag of 0, a negative penetration
    // (no culling for depth), the largest count.
    p->setFluidInteraction(true, 0, 2);
    EXPECT_EQ(p->getFluidInteractionDragCoeff(), 0.0);
    EXPECT_EQ(p->getFluidInteractionBuoyancyScale(), 2.0);
    EXPECT_TRUE(p->getFluidInteractionEnabled());
    p->setContactCullingMaxPenetration(-1);
    EXPECT_EQ(p->getIntersectSubscriber().mContactCullingMaxPenetration, -1.0);
    p->setCompositeCapsuleMaxCount(ZkCableProperties::getCompositeCapsuleLimit());
    EXPECT_EQ(p->getCompositeCapsuleMaxCount(), 1000);
    delete cable;
}

// A copy used to take the source's parts, constraints and spare geometries
// as its own, so that deleting both deleted the spares twice; a copy now
// takes the settings only.
TEST_F(CableProperties, CopiesTakeSettingsNotResources)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(2, ZkCableProperties::kGeometryComposite, 0.05, 0.5, 4, 10, 11, 5);
    p->setUnitTorsionStiffness(123);
    ZkCableProperties *copy = new ZkCableProperties(*p);
    EXPECT_EQ(copy->getUnitTorsionStiffness(), 123.0);
    EXPECT_EQ(copy->getLinearDensity(), 2.0);
    EXPECT_EQ(copy->getCableGeometryType(), ZkCableProperties::kGeometryComposite);
    EXPECT_EQ(copy->getPoolMaxSize(), 0);
    EXPECT_EQ(copy->getPoolSize(), 0);
    EXPECT_EQ(copy->getSpareCompositeCapsuleCount(), 0);
    {
        Capture capture;
        EXPECT_EQ(copy->pullPart(nullptr), nullptr);
        EXPECT_TRUE(capture.hasReport("cannot create new part"));
    }
    delete copy;
    // The source still lends its own parts.
    Zk::ZkPart *part = p->pullPart(cable);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(ZkCableProperties::getData(part)->part, part);
    p->pushPart(part);
    delete cable;
}

} // namespace test_cable_properties
