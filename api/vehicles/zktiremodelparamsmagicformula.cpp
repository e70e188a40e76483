/*
 * Implements the magic formula set's destruction, clone and equality; equality lays both sets' 45
 * coefficients out in matching arrays.
 */
#include "api/vehicles/zktiremodelparamsmagicformula.h"

namespace Zk {

ZkTireModelParamsMagicFormula::~ZkTireModelParamsMagicFormula() = default;

ZkTireModelParams *ZkTireModelParamsMagicFormula::clone() const { return new ZkTireModelParamsMagicFormula(*this); }

bool ZkTireModelParamsMagicFormula::operator==(const ZkTireModelParamsMagicFormula &o) const
{
    // Exact comparison on purpose: a set equals only what was copied from it.
    const double mine[] = {a0,  a1,  a2,  a3,  a4,  a5,  a6,  a7,  a8,  a9,  a10, a11, a12, a13, a111,
                           a112, b0, b1, b2,  b3,  b4,  b5,  b6,  b7,  b8,  b9,  b10, c0,  c1,  c2,
                           c3,  c4,  c5,  c6,  c7,  c8,  c9,  c10, c11, c12, c13, c14, c15, c16, c17};
    // Uses the same order as mine, so index i pairs each coefficient with its counterpart; a new
    // coefficient must go at the same place in both lists.
    const double theirs[] = {o.a0,  o.a1,  o.a2,  o.a3,  o.a4,  o.a5,  o.a6,  o.a7,  o.a8,  o.a9,  o.a10, o.a11,
                             o.a12, o.a13, o.a111, o.a112, o.b0, o.b1,  o.b2,  o.b3,  o.b4,  o.b5,  o.b6,  o.b7,
                             o.b8,  o.b9,  o.b10, o.c0,  o.c1,  o.c2,  o.c3,  o.c4,  o.c5,  o.c6,  o.c7,  o.c8,
                             o.c9,  o.c10, o.c11, o.c12, o.c13, o.c14, o.c15, o.c16, o.c17};
    static_assert(sizeof mine / sizeof mine[0] == 45, "the magic formula has 45 coefficients");
    // The !(==) test makes a NaN at any index return false; the first differing index ends the
    // loop.
    for (size_t i = 0; i < 45; ++i)
        if (!(mine[i] == theirs[i]))
            return false;
    return true;
}

} // namespace Zk
