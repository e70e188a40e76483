#ifndef TESTS_KDTBCL_CONTACT_TEST_SUPPORT_H
#define TESTS_KDTBCL_CONTACT_TEST_SUPPORT_H

// A world with one 1 kg box resting on the ground through contacts the test
// places, and a packed input the contact rows are built into.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtworld.h"
#include "kdtbcl/src/kdtbclcontact.h"
#include "kdtbcl/src/kdtbclsoftness.h"
#include "kdtkor/src/kdtkorinput.h"

namespace contacttest {

inline std::string &warnings()
{
    static std::string text;
    return text;
}
inline void captureWarning(int, const char *text) { warnings() += text; }

class ContactScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        warnings().clear();
        oldOutput = KaSetWarningOutput(captureWarning);
        world = KdtWorldCreate(4, 8);
        ASSERT_NE(world, nullptr);
        box = KdtBodyCreate(world);
        KdtBodySetPosition(box, 0, 0.5, 0);
        KdtBodyEnable(box);
        input = KdtKorInputCreate(nullptr);
        ASSERT_TRUE(KdtKorInputResize(input, 8, 4, 48, nullptr));
        KdtBclSetCriticalParameters(&params, 1e-10, 1e-10, 1.0 / 60.0, 5);
        KdtBclSetStepParameters(&params, h);
    }
    void TearDown() override
    {
        KdtKorInputFree(input, nullptr);
        KaMemoryAPI.destroy(input);
        KdtWorldDestroy(world);
        KaSetWarningOutput(oldOutput);
    }

    // An enabled contact of body0 (and body1, null for the ground) at a world
    // point with normal +y.
    LokdContactID addContact(LokdBodyID body0, LokdBodyID body1, KaReal x, KaReal y, KaReal z,
                             KaReal penetration = 0)
    {
        LokdContactID c = KdtContactCreate(world);
        LokdContactSetBodies(c, body0, body1);
        LokdContactSetPosition(c, x, y, z);
        LokdContactSetNormal(c, 0, 1, 0);
        LokdContactSetPenetration(c, penetration);
        KdtConstraintEnable(c);
        return c;
    }

    // Packs the given contacts from row 0 on; returns the rows added in all.
    int build(const std::vector<LokdContactID> &contacts)
    {
        KdtKorInputReset(input, input->max_rows, (int)contacts.size(), 4);
        int rows = 0;
        for (LokdContactID c : contacts)
            rows += KdtBclAddContact(input, &c->bclH, &params);
        return rows;
    }
    int build(LokdContactID c) { return build(std::vector<LokdContactID>{c}); }

    static LokdMaterialValues &values(LokdContactID c) { return LokdContactGetParams(c)->values; }
    static LokdContact *record(LokdContactID c) { return KdtContactFromConstraint(c); }
    // Jacobian row r of the constraint's first block (body 0).
    const KaReal *jacobian(int r, int block = 0) const { return input->block_jacobian[block] + 6 * r; }

    KaReal h = 0.01;   // s
    LokdWorldID world = nullptr;
    LokdBodyID box = nullptr;
    KdtKorInput *input = nullptr;
    LokdConstraintParameters params{};
    KaOutputFunction oldOutput = nullptr;
};

} // namespace contacttest

#endif
