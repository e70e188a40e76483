#ifndef COMPOSITE_SUPPORT_H
#define COMPOSITE_SUPPORT_H

// Composite models built of placed elements, for the composite suites.

#include <memory>
#include <vector>

#include "kcd/src/frame/kcdcompositemodel.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/ixbasicprimitives.h"
#include "kcd/src/util/kcdcompositegeometry.h"
#include "kcd/src/util/kcdcompositeinteractions.h"
#include "kcd_test_support.h"

namespace kcdtest {

// The framework with the primitive types, their pairs and line segments and
// the composite type with its interactions.
class CompositeTest : public PrimitiveTest {
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        LokcRegisterBasicPrimitiveInteractions();
        LokcCompositeRegisterType();
        LokcCompositeRegisterInteractions();
    }
};

// An element model with its own relative and world transform storage; the
// geometry (not a composite) goes back when it is destroyed.
struct Element {
    GeometryPtr geometry;
    LokcModel *model = nullptr;
    KaMatrix4 relative;
    KaMatrix4 global;

    Element(LokcGeometry *g, double x, double y, double z) : geometry(g)
    {
        identity(relative);
        identity(global);
        relative[12] = x;
        relative[13] = y;
        relative[14] = z;
        model = LokcModelCreate(g);
        LokcModelSetTransformPtr(model, global);
    }
    ~Element()
    {
        if (model && gLokcFramework)
            LokcModelDestroy(model);
    }
    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;
};

// A composite model with its own world transform and velocities; destroyed
// (with its composite geometry, not its elements) at the end.
struct Composite {
    LokcModel *model = nullptr;
    KaMatrix4 tm;
    KaMatrix4 relative; // its placement when it is itself an element
    KaMatrix4 global;
    KaVector3 linear = {0, 0, 0};
    KaVector3 angular = {0, 0, 0};

    explicit Composite(int maxCount = 2)
    {
        identity(tm);
        identity(relative);
        identity(global);
        model = LokcCompositeModelCreate(maxCount);
        LokcModelSetTransformPtr(model, tm);
    }
    ~Composite()
    {
        if (model && gLokcFramework)
            LokcModelDestroy(model);
    }
    Composite(const Composite &) = delete;
    Composite &operator=(const Composite &) = delete;

    int add(Element &e) { return LokcCompositeModelAddElement(model, e.model, e.relative); }
    // Nests `inner` at (x, y, z): its world transform goes to its own storage.
    int add(Composite &inner, double x, double y, double z)
    {
        inner.relative[12] = x;
        inner.relative[13] = y;
        inner.relative[14] = z;
        LokcModelSetTransformPtr(inner.model, inner.global);
        return LokcCompositeModelAddElement(model, inner.model, inner.relative);
    }
    LokcGeometry *geometry() const { return model->mGeometry; }
    // Caches the bounds of the composite and its elements at its transform.
    void computeBounds()
    {
        KaVector3 min, max;
        LokcModelComputeAABB(model, min, max);
    }
};

} // namespace kcdtest

#endif
