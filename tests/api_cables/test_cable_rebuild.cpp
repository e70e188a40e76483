// A rebuilt cable measures each segment's elongation in the frames of its
// parts, the same way in both configurations, also when the transforms it is
// given turn the parts' z axes against the cable.

#include <cstring>

#include "api_cables/cable_fixture.h"

namespace test_cable_rebuild {

using cable_fixture::CableScene;
using Zk::ZkCable;
using Zk::ZkCableProperties;
using Zk::ZkVector3;

typedef CableScene CableRebuild;

// Eight points 0.7 m apart down the world z axis, outside any universe. A
// segment holds the next part at 0.7 m along the part's -z (the cable's
// convention: the part's z axis runs along the cable) and reads its
// elongation along the first part's -z. Along the cable every ordinary
// segment reads 0 and the first one its paid-out 0.7; with the parts' z
// axes turned up the attachment lies 1.4 m above the previous part, so every
// ordinary segment reads -1.4 and the first 0.7 - 1.4. The rebuilds before
// the last one send parts and segments back to the pools, so the last one
// reuses them, the former first segment among them.
TEST_F(CableRebuild, SegmentsReadTheirElongationInTheirPartsFrames)
{
    const struct {
        const char *name;
        double zz, ordinary, first;
    } cases[] = {{"z along the cable", -1, 0.0, 0.7}, {"z against the cable", 1, -1.4, -0.7}};
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        ZkCable *cable = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryNone, 0.05, 0.5, 2.5, 3.0, 4,
                                     ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), 8, false);
        double tms[8][4][4];
        for (int i = 0; i < 8; ++i) {
            Zk::ZkTransform tm;
            tm.setRotation(ZkVector3(1, 0, 0), ZkVector3(0, t.zz, 0), ZkVector3(0, 0, t.zz));
            tm.setTranslation(0, 0, -0.7 * i);
            std::memcpy(tms[i], tm.data(), sizeof tms[i]);
        }
        for (int count : {6, 3, 0, 8}) {
            if (count == 0)
                cable->reset(nullptr, nullptr, 0);
            else
                cable->reset(tms, &count, 1);
        }
        ASSERT_EQ(cable->getCablePartCount(0), 8);
        EXPECT_NEAR(cable->getCableConstraint(0, 0)->recalculateCoordinateCurrentPosition(0), t.first, 1e-12);
        for (int i = 1; i < 7; ++i)
            EXPECT_NEAR(cable->getCableConstraint(0, i)->recalculateCoordinateCurrentPosition(0), t.ordinary, 1e-12)
                << "segment " << i;
        delete cable;
    }
}

} // namespace test_cable_rebuild
