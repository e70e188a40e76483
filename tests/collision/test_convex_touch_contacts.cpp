// Convex pairs that touch must give contacts. The features of the contact
// generation are taken with a wide angle (a face within some degrees of the
// search's direction, the best-facing facet's corners), so on needles and
// plates they need not hold the points where the shapes meet, and the cases'
// slacks then reject them: the pair reported touch with no contact, and the
// solver had nothing to part the shapes with. Each placement below did so;
// the shapes are those of the scaled pair property test's seed (its draws
// replayed), placed by the transforms that test made (printed with %.17g).
// When the supports of the two shapes along the search's direction lie apart
// across it (a deep overlap's depth search, a cylinder's rim point turning
// with the direction), the support point lying deepest in the other shape,
// or failing that a hull's vertex lying in the other core, stands in.
// Touch must come with at least one contact, each on both surfaces within
// its separation and the convex pairs' raise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>

#include "collision_startup.h"
#include "kcd/kcd_pair_contract.h"
#include "kcd/src/convex/convexconvex.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdrequest.h"
#include "pair_placement.h"
#include "reference_distance.h"
#include "shape_catalogue.h"

namespace test_convex_touch_contacts {

using namespace collisiontest;

struct TouchCase {
    const char *cause;
    int first, second;
    unsigned seed;
    KaReal scale, scale2; // as the seed draws them (checked)
    double tmA[16], tmB[16];
};

const TouchCase kCases[] = {
    {"a needle's support edge off the best-facing facet of the other needle (touching)", kLokcGeometryConvex,
     kLokcGeometryConvex, 1795323082u, 52.232456950293376, 15.849199402846949,
     {-0.11197953634120394, 0.1525122305461013, -0.98193716854728663, 0, 0.86279430872060936, -0.4753177902524317,
      -0.17221782459685131, 0, -0.49299752968968852, -0.86649467269187452, -0.078360818758269168, 0,
      4.3228782702663082, -10.091233958526427, -24.433835432850341, 1},
     {0.19265879253562035, -0.97777335928105824, -0.082715461305315777, 0, 0.95124984081428066, 0.20679037506956666,
      -0.22882631214393453, 0, 0.24084503318424938, -0.034597668401532083, 0.96994673633744211, 0,
      5.9399289340441541, -14.257508420987648, -21.881356247306705, 1}},
    {"a sphere's centre beyond the sides of the hull face shown (penetrating)", kLokcGeometrySphere,
     kLokcGeometryConvex, 2367844466u, 5.3108675507243834, 4.9694149532291405,
     {-0.086931477876283303, 0.64233445173499837, 0.76147841090115254, 0, 0.86126983728971906, -0.33568357979933028,
      0.38148499528559132, 0, 0.50065675420310285, 0.68900144148427278, -0.52404181904062574, 0,
      -2.8555750502058652, -0.9956261786711198, -6.8686600650379281, 1},
     {0.6676446576506696, -0.53732067813618345, 0.51530292057952876, 0, 0.71113922465012225, 0.25546728089812865,
      -0.65499425306985692, 0, 0.22029892027548176, 0.80375553325485027, 0.55267117573442182, 0,
      1.1101526695286488, -1.2926079037533533, -5.9846274843104244, 1}},
    {"a capsule's segment clipped to nothing by the hull face shown (penetrating)", kLokcGeometryCapsule,
     kLokcGeometryConvex, 4157501560u, 27.351102721750021, 3.5407658167403393,
     {0.59658798428263737, -0.68719607871323196, 0.41454110340319328, 0, -0.60300519500216876, -0.72467919181010054,
      -0.33350382870044604, 0, 0.52959183510508923, -0.051006061979115641, -0.8467177037427569, 0,
      -4.5709825540629119, 1.634082784738955, -10.219785353655334, 1},
     {-0.13742031751151651, -0.066817749420599704, 0.98825656825411512, 0, 0.38474081874507926, -0.92298169247371975,
      -0.008904928394725925, 0, 0.91273772723953983, 0.37899892311286987, 0.15254395285583988, 0,
      2.6222167864381758, 5.4397523626847741, -6.3906619665444833, 1}},
    {"a cylinder's end disc and a hull face whose shadows miss each other (near-degenerate)", kLokcGeometryCylinder,
     kLokcGeometryConvex, 2224714043u, 0.0013171843679264002, 0.00086212189882282149,
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.00073621872728200357, 0.00035967866946535944, 0.00053267983359879415, 1},
     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.00073621872728200357, 0.00035967866946535944, 0.0014847674095067034, 1}},
    {"a box face clipped to nothing by a hull face (touching)", kLokcGeometryBox, kLokcGeometryConvex, 148796397u,
     0.17549111559900671, 0.13399950116219336,
     {-0.096502645560858635, 0.52193254589490157, -0.84751026951620001, 0, 0.69176928868037457, 0.64738525361458843,
      0.31991809051853215, 0, 0.71564131423388644, -0.55540863419471753, -0.42353129568374825, 0,
      -0.054814701255117192, 0.17603666551617425, -0.16242442623007514, 1},
     {-0.83125897927206105, -0.46899613183292171, -0.29841437248451702, 0, -0.51752220822136263, 0.45695673155343819,
      0.72343714964444805, 0, -0.20292676850838559, 0.75579969159411253, -0.62256530003605914, 0,
      -0.064624584587770456, 0.11697313726117403, -0.15541397667729401, 1}},
    {"a composite's sphere centre beyond the sides of the hull face shown (penetrating)", kLokcGeometryComposite,
     kLokcGeometryConvex, 1652191773u, 368.51930872766974, 661.97485514186837,
     {-0.046047340368152279, 0.2556682010655385, -0.96566734096630324, 0, 0.38568742682093909, 0.89628393789082228,
      0.2189070841045655, 0, 0.92147970744735441, -0.36236566289154926, -0.13987950214347245, 0,
      213.91068483081946, 689.43624656245186, -522.37217545256237, 1},
     {-0.52983798262669302, -0.40552634618535732, 0.74486246698006597, 0, -0.23916523513000953, 0.91407173240612405,
      0.32752535523417792, 0, -0.81367788618794556, -0.0046098335784386657, -0.58129772661098178, 0,
      164.00961796757974, 660.45758876354409, -386.63500123161236, 1}},
    {"a cylinder's rim point apart across the direction from the hull's support, inside the fat hull (touching)", kLokcGeometryCylinder,
     kLokcGeometryConvex, 2224715450u, 0.37335262345555714, 0.48747362746509593,
     {0.92439676947783955, -0.2302972622617635, -0.30406213768516216, 0, 0.24495582530921056, 0.96947824982664121, 0.010419537425245734, 0, 0.29238203813849012, -0.084113578617302301, 0.95259521816255899, 0, 0.31505359497923141, -0.025228193248156026, -0.28489786562135022, 1},
     {0.25005361712821406, -0.78305598983166735, -0.56947037267082146, 0, -0.11456253654343246, 0.56009511919978761, -0.82046869694663571, 0, 0.9614305038752573, 0.27040113579148173, 0.050344930041121061, 0, 0.14284468650683801, -0.071091014158453758, -0.20319490388233796, 1}},
    {"a cylinder's support apart across the direction from the hull's, one lying in the other (penetrating)", kLokcGeometryCylinder,
     kLokcGeometryConvex, 2224714845u, 906.43629679905814, 2386.0767260184252,
     {-0.85093593685243829, 0.52244745375484047, -0.054375448854669273, 0, -0.36220808959876455, -0.65859510160556467, -0.65958910843825269, 0, -0.38041205449127963, -0.54157284847584408, 0.74965693393143784, 0, -1086.7635227833134, -2108.9372323048001, 227.43954142281524, 1},
     {-0.11321335889319295, -0.21187671838535499, 0.97071674116313367, 0, 0.83888443675262514, -0.54390892711744376, -0.020880152685806064, 0, 0.53240551945143499, 0.81195525443721617, 0.23931783813465168, 0, -536.68455100024494, -992.34744199362115, -91.471524094447886, 1}},
    {"a needle hull about a cylinder's centre, supports apart across the direction (one centre)", kLokcGeometryCylinder,
     kLokcGeometryConvex, 2224714135u, 91.962634026881119, 11.678005000037395,
     {0.54010003939715445, -0.21597304456768673, 0.81341723086209339, 0, 0.78031133115015106, 0.49059043757327536, -0.38785983169225124, 0, -0.31528744650219032, 0.84420179257202843, 0.43349412856035574, 0, -14.782715677782944, 21.475142921078834, 21.898358537728662, 1},
     {-0.57399701617703802, 0.81873453489509773, 0.014184032923178587, 0, -0.81847524704911245, -0.57417219885489379, 0.020604757461107005, 0, 0.025013903888677386, 0.00021778945077563852, 0.99968707963042269, 0, -14.782715677782944, 21.475142921078834, 21.898358537728662, 1}},
    {"a hull about a plate cylinder's centre, neither support in the other shape: a hull vertex inside (one centre)", kLokcGeometryCylinder,
     kLokcGeometryConvex, 2224714281u, 0.0047333482593138474, 0.00091855328175687891,
     {0.10539516288653472, -0.22243457617991969, -0.96923408883498341, 0, -0.0022311123991421017, -0.97471298973147658, 0.22344934501177088, 0, -0.99442791683338394, -0.021388009921134182, -0.1032263108612832, 0, -0.00033522979949513463, 0.0012021659406143013, 0.00064219769897059533, 1},
     {0.37113551063062189, -0.67024707164542374, 0.64267199697799327, 0, 0.23237353208307718, 0.73711898002687204, 0.63455350512890474, 0, -0.89903335551923913, -0.086165377239805996, 0.42931870845438269, 0, -0.00033522979949513463, 0.0012021659406143013, 0.00064219769897059533, 1}},
    {"a hull about a plate cylinder's centre, neither support in the other shape: a hull vertex inside (one centre, 2)", kLokcGeometryCylinder,
     kLokcGeometryConvex, 2224714883u, 0.021865446300519568, 0.002517451068769262,
     {-0.26964856699407247, 0.71729590655972364, 0.64247663984825742, 0, -0.95769742870236862, -0.26940960439763062, -0.10116372924711714, 0, 0.10052504849496458, -0.64257688060727525, 0.75959835909124274, 0, -0.0025652323824366559, 0.0021017103556444485, 0.0050004251016521105, 1},
     {0.56498203422817372, -0.82236460403845579, -0.067169628732548725, 0, -0.6863346237211887, -0.42321634451858459, -0.59146657556773286, 0, 0.45797389148388024, 0.38026883090387525, -0.80352693231907946, 0, -0.0025652323824366559, 0.0021017103556444485, 0.0050004251016521105, 1}},
};

// Failures name the case by its cause and seed.
void PrintTo(const TouchCase &c, std::ostream *os) { *os << c.cause << " (seed " << c.seed << ")"; }

class ConvexTouchContacts : public ::testing::TestWithParam<TouchCase> {
protected:
    CollisionModule module_;
};

TEST_P(ConvexTouchContacts, TouchComesWithContactsOnBothSurfaces)
{
    const TouchCase &c = GetParam();
    // The scaled property test's draws: scales, forms, placement kind, then
    // the shapes.
    std::mt19937 rng(c.seed);
    const ScaledDraws d = drawScaled(rng, 6);
    const KaReal scale = d.scale, scale2 = d.scale2;
    const int formA = d.formA, formB = d.formB;
    ASSERT_NEAR(scale, c.scale, 1e-12 * c.scale) << "the seed no longer draws the recorded shapes";
    ASSERT_NEAR(scale2, c.scale2, 1e-12 * c.scale2) << "the seed no longer draws the recorded shapes";
    TestShape A(c.first, rng, scale, formA), B(c.second, rng, scale2, formB);
    ASSERT_TRUE(A.valid() && B.valid());
    std::copy(c.tmA, c.tmA + 16, A.transform());
    std::copy(c.tmB, c.tmB + 16, B.transform());
    const KaReal tolerance = 0.01 * std::min(scale, scale2);
    A.prepare(tolerance);
    B.prepare(tolerance);

    LokcRequest request;
    LokcRequestInit(&request);
    request.contactMaxCount = 4;
    kcdtest::ResultStorage storage(4);
    LokcModelPair pair;
    LokcModelPairInit(&pair, A.model(), B.model());
    LokcModelPairSetRequest(&pair, &request);
    LokcHello(&pair);
    LokcIntersect(&pair, &storage.result);
    LokcGoodbye(&pair);
    const LokcIntersectResult &r = storage.result;

    ASSERT_EQ(r.touch, 1) << c.cause;
    ASSERT_GE(r.contactCount, 1) << c.cause;
    // Each contact may lie deeper in a shape than its separation says by the
    // raise of every convex separation (1e-4 per metre of the pair's scale,
    // at most a metre), and by rounding.
    const KaReal size = std::max(A.reach(), B.reach());
    const KaReal allowedBeyond = kCnvSeparationRaise * std::fmin(1.0, 2 * size) + 1e-6 * size;
    for (int i = 0; i < r.contactCount; ++i) {
        const LokcContact &k = r.contacts[i];
        const KaReal onA = modelSurfaceDistance(A.pieces(), A.transform(), k.position);
        const KaReal onB = modelSurfaceDistance(B.pieces(), B.transform(), k.position);
        EXPECT_LE(onA, std::fabs(k.separation) + allowedBeyond) << c.cause << ": contact " << i;
        EXPECT_LE(onB, std::fabs(k.separation) + allowedBeyond) << c.cause << ": contact " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(NoFeatureCaseMatched, ConvexTouchContacts, ::testing::ValuesIn(kCases));

} // namespace test_convex_touch_contacts
