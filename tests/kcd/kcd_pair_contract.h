#ifndef KCD_PAIR_CONTRACT_H
#define KCD_PAIR_CONTRACT_H

// The checker of the pair-test contract, for every pair-test suite: after
// LokcIntersect has run a pair test into a result,
//   EXPECT_TRUE(kcdtest::CheckPairContract(&pair, result));
// checks what every pair test promises whatever the geometry:
//   - touch 0 means no contacts;
//   - 0 <= contactCount <= the capacity, and at most
//     n = min(request contactMaxCount, result contactMaxCount) contacts per
//     group (in all when the result has at most one group);
//   - every contact has a finite position, a finite separation and a finite
//     unit normal on the side of the result's normal (when that is set);
//   - every contact carries the pair's two models, unless a composite is
//     involved (the composite test stamps its element models);
//   - 0 <= group count <= 6; with groups, their counts add up to the contact
//     count and their normals and surfaces are finite, surfaces above 0.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"

namespace kcdtest {

struct ContractOptions {
    double unitTolerance = 1e-9;  // | |normal| - 1 | allowed
    double sideTolerance = 1e-9;  // contact normal . result normal >= -this
    bool checkNormalSide = true;  // off for tests whose result normal is not the contacts' side
};

inline bool finite3(const lsVec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline ::testing::AssertionResult CheckPairContract(const LokcModelPair *pair, const LokcIntersectResult &result,
                                                    const ContractOptions &options = ContractOptions())
{
    std::ostringstream fault;
    const int count = result.contactCount;
    if (!pair || !pair->model1 || !pair->model2 || !pair->request)
        return ::testing::AssertionFailure() << "pair, its models and its request must be set";
    if (!result.touch && count != 0)
        fault << "touch 0 with " << count << " contacts; ";
    if (count < 0 || count > result.contactMaxCount)
        fault << "contact count " << count << " outside 0 .. capacity " << result.contactMaxCount << "; ";
    const int n = pair->request->contactMaxCount < result.contactMaxCount ? pair->request->contactMaxCount
                                                                          : result.contactMaxCount;
    if (result.groupCount < 0 || result.groupCount > kLokcMaxContactGroups) {
        fault << "group count " << result.groupCount << " outside 0 .. 6; ";
    } else if (result.groupCount <= 1) {
        if (count > n)
            fault << count << " contacts above n = " << n << "; ";
    }
    if (result.groupCount > 0 && result.groupCount <= kLokcMaxContactGroups) {
        int sum = 0;
        for (int g = 0; g < result.groupCount; ++g) {
            const LokcContactGroup &group = result.groups[g];
            sum += group.contactCount;
            if (group.contactCount > n)
                fault << "group " << g << " holds " << group.contactCount << " contacts, above n = " << n << "; ";
            if (!finite3(group.normal) || !std::isfinite(group.surface) || !(group.surface > 0))
                fault << "group " << g << " has a non-finite normal or a surface not above 0; ";
        }
        if (sum != count)
            fault << "group counts add up to " << sum << ", not " << count << "; ";
    }
    const bool composite = (pair->model1->mGeometry && pair->model1->mGeometry->mID == kLokcGeometryComposite) ||
                           (pair->model2->mGeometry && pair->model2->mGeometry->mID == kLokcGeometryComposite);
    const bool sideKnown = options.checkNormalSide && result.normal.square_norm() > 0;
    for (int i = 0; i < count && i < result.contactMaxCount && result.contacts; ++i) {
        const LokcContact &c = result.contacts[i];
        if (!finite3(c.position) || !std::isfinite(c.separation))
            fault << "contact " << i << " has a non-finite position or separation; ";
        if (!finite3(c.normal) || !(std::fabs(c.normal.norm() - 1) <= options.unitTolerance))
            fault << "contact " << i << " normal is not a finite unit vector (length " << c.normal.norm() << "); ";
        else if (sideKnown && !(c.normal.dot(result.normal) >= -options.sideTolerance))
            fault << "contact " << i << " normal points against the result normal; ";
        if (!composite && (c.model1 != pair->model1 || c.model2 != pair->model2))
            fault << "contact " << i << " does not carry the pair's models; ";
    }
    const std::string text = fault.str();
    if (text.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << text;
}

// A result with its own contact array of `capacity` contacts.
struct ResultStorage {
    std::vector<LokcContact> contacts;
    LokcIntersectResult result = {};
    explicit ResultStorage(int capacity) : contacts(capacity > 0 ? capacity : 1)
    {
        result.contacts = contacts.data();
        result.contactMaxCount = capacity;
    }
    ResultStorage(const ResultStorage &) = delete;
    ResultStorage &operator=(const ResultStorage &) = delete;
};

} // namespace kcdtest

#endif
