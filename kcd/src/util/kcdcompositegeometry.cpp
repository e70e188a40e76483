/*
 * Builds and queries composite geometries, which are collision shapes made from a list of other
 * models. Each element is placed by its relative transform inside the composite's frame. Every
 * query walks the element array, and nested composites are handled by recursion. Bounds queries
 * first write each element's world transform into its mGlobalTM and then merge per-element boxes,
 * caching each box in the element's mBounds. Mass properties are combined through MassSum, which
 * adds each element's inertia moved into the combination frame and then shifts the total to the
 * centre of mass. The bounding sphere is computed only by LokcCompositeBuildBSphere and stored;
 * later queries read that stored sphere.
 */
#include "kcd/src/util/kcdcompositegeometry.h"

#include <cfloat>
#include <cstring>

#include "kaglobals/include/kamathmatrix4.h"
#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/util/kasfcore.h"

namespace {

// Holds -1 until LokcCompositeRegisterType stores the id the registry hands back.
int16_t sCompositeTypeId = -1;

// Reported in both configurations: a composite misused here would otherwise
// be read out of bounds.
bool check(bool condition, const char *expression)
{
    // The condition is returned as well as reported, so callers can test and bail out in one
    // expression.
    if (!condition)
        LokcReportAssertionFailure(expression);
    return condition;
}

LokcComposite *asComposite(LokcGeometry *g) { return static_cast<LokcComposite *>(g); }

// A null geometry counts as not composite, so the recursive walks can pass element geometries
// without checking them first.
bool isComposite(const LokcGeometry *g) { return g && g->mID == kLokcGeometryComposite; }

// `relative` followed by `transform`; a missing relative transform places the
// element at the composite's origin.
void placeElement(KaReal *out, const KaReal *relative, const KaReal *transform)
{
    // memmove copies a whole 4 x 4 matrix and still works when out and transform are the same
    // storage.
    if (relative)
        KaMatrix4TMCompose(out, relative, transform);
    else
        std::memmove(out, transform, sizeof(KaMatrix4));
}

void identityTransform(KaReal *tm)
{
    // The indices with k % 5 == 0 are 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix stored as 16
    // values.
    for (int k = 0; k < 16; ++k)
        tm[k] = (k % 5 == 0) ? 1 : 0;
}

// |p|^2 identity - p p^T: the inertia of a unit point mass at p.
void addPointInertia(KaReal *inertia, const lsVec3 &p, KaReal scale)
{
    // For p = (1, 0, 0) this adds 1 to yy and zz and 0 to xx, and it leaves the off-diagonal terms
    // unchanged.
    const KaReal square = p.square_norm();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            inertia[3 * i + j] += scale * ((i == j ? square : 0) - p[i] * p[j]);
}

// Accumulates the element properties of a combination.
struct MassSum {
    // The sums are taken about the combination's origin and are scaled by mass; finish divides
    // them by mass and moves them to the centre.
    KaReal inertia[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    lsVec3 moment{0, 0, 0};
    KaReal volume = 0;
    KaReal mass = 0;

    // An element of mass m whose centre-of-mass frame in the combination's
    // frame is G (rotation rows, translation p) and whose inertia for unit
    // mass about its centre is I: J = G^T I G + (|p|^2 1 - p p^T), times m.
    void add(const KaReal *G, const KaReal *I, KaReal V, KaReal m)
    {
        // G[4 * k + i] reads row k, column i of the rotation block, so the sum is (G^T I G)[i][j]
        // over the 3 x 3 rotation only.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                KaReal sum = 0;
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l)
                        sum += G[4 * k + i] * I[3 * k + l] * G[4 * l + j];
                inertia[3 * i + j] += m * sum;
            }
        // The translation sits in entries 12 to 14 of the 4 x 4 matrix, so the parallel-axis term
        // and the first moment use the element's centre in the combination frame.
        const lsVec3 p(G[12], G[13], G[14]);
        addPointInertia(inertia, p, m);
        moment.addScaled(m, p);
        volume += V;
        mass += m;
    }

    // The centre c = moment / M and the inertia for unit mass about it.
    void finish(KaReal *comTransform, KaReal *outInertia, KaReal *outVolume, KaReal *outMass)
    {
        // When mass is 0 (an empty array, or only massless elements), the transform stays the
        // identity and the inertia is copied without being divided.
        identityTransform(comTransform);
        std::memcpy(outInertia, inertia, sizeof(inertia));
        if (mass > 0) {
            lsVec3 c = moment;
            c /= mass;
            comTransform[12] = c.x;
            comTransform[13] = c.y;
            comTransform[14] = c.z;
            for (int k = 0; k < 9; ++k)
                outInertia[k] /= mass;
            // This is the parallel-axis shift from the origin to c, per unit mass. Example: unit
            // masses at x = 1 and x = 3 with no inertia of their own give yy = 10, divided by 2
            // gives 5, and subtracting |c|^2 = 4 gives 1, the value about c = (2, 0, 0).
            addPointInertia(outInertia, c, -1);
        }
        *outVolume = volume;
        *outMass = mass;
    }
};

// The properties of one model placed by `relative` (null: the identity) in
// the combination's frame: a non-composite model's mass is its volume times
// its relative density, a composite's its combined mass.
bool addModel(MassSum &sum, LokcModel *model, const KaReal *relative)
{
    KaMatrix4 F, G;
    KaReal I[9], V = 0, m = 0;
    // A composite has no density of its own, so its mass comes from recursively combining its
    // elements.
    if (isComposite(model->mGeometry)) {
        LokcCompositeGetMassProperties(model->mGeometry, F, I, &V, &m);
    } else {
        // A geometry that reports no mass properties adds nothing to the sum, and its false result
        // reaches the caller.
        if (!LokcGeometryGetMassProperties(model->mGeometry, F, I, &V))
            return false;
        m = V * model->mRelativeDensity;
    }
    // The element's centre-of-mass frame F is followed by the element's placement, giving its
    // centre frame in the combination.
    if (relative)
        KaMatrix4TMCompose(G, F, relative);
    else
        std::memcpy(G, F, sizeof(KaMatrix4));
    sum.add(G, I, V, m);
    return true;
}

// Merges the bounds of every enabled element into min and max; true when one
// contributed. A nested composite's cached bounds receive its own elements'
// bounds (the box beyond everything when none of them is enabled).
bool mergeBounds(LokcComposite *c, KaVector3 min, KaVector3 max)
{
    bool any = false;
    for (int e = 0; e < c->m_elemCount; ++e) {
        LokcModel *element = c->m_models[e];
        // Disabled elements are skipped, and so are elements without world-transform storage,
        // because their transform was never written.
        if (element->mTemporaryDisabledStatus != 0 || !element->mGlobalTM)
            continue;
        KaVector3 lo, hi;
        if (isComposite(element->mGeometry)) {
            for (int i = 0; i < 3; ++i) {
                lo[i] = DBL_MAX;
                hi[i] = -DBL_MAX;
            }
            // The box is reset to inverted limits so that the nested composite's own union is
            // built, cached in its mBounds, and only then merged upward.
            if (!mergeBounds(asComposite(element->mGeometry), lo, hi)) {
                for (int i = 0; i < 3; ++i) {
                    element->mBounds[2 * i] = DBL_MAX;
                    element->mBounds[2 * i + 1] = DBL_MAX;
                }
                continue;
            }
            for (int i = 0; i < 3; ++i) {
                element->mBounds[2 * i] = lo[i];
                element->mBounds[2 * i + 1] = hi[i];
            }
        } else {
            // The element's box is computed from the mGlobalTM just written by
            // LokcCompositeUpdateElementTransforms, and it also fills the element's mBounds cache.
            LokcGeometryGetAABB(element->mGeometry, element->mGlobalTM, lo, hi, element->mBounds);
        }
        for (int i = 0; i < 3; ++i) {
            if (lo[i] < min[i])
                min[i] = lo[i];
            if (hi[i] > max[i])
                max[i] = hi[i];
        }
        any = true;
    }
    return any;
}

// Unlike mergeBounds, nested composites merge straight into the same four values, and no element
// cache is written.
void mergeXYBounds(LokcComposite *c, KaReal bounds[4])
{
    for (int e = 0; e < c->m_elemCount; ++e) {
        LokcModel *element = c->m_models[e];
        if (element->mTemporaryDisabledStatus != 0 || !element->mGlobalTM)
            continue;
        if (isComposite(element->mGeometry)) {
            mergeXYBounds(asComposite(element->mGeometry), bounds);
            continue;
        }
        KaReal b[4];
        LokcGeometryGetXYBounds(element->mGeometry, element->mGlobalTM, b);
        if (b[0] < bounds[0])
            bounds[0] = b[0];
        if (b[1] > bounds[1])
            bounds[1] = b[1];
        if (b[2] < bounds[2])
            bounds[2] = b[2];
        if (b[3] > bounds[3])
            bounds[3] = b[3];
    }
}

} // namespace

// ---- Type ----

int16_t LokcCompositeRegisterType(void)
{
    // The registry receives the destroy, bounds, XY-bounds, sphere, support-point and mass
    // functions in this order, all defined below.
    sCompositeTypeId = LokcGeometryRegisterType(kLokcGeometryComposite, "Composite", LokcCompositeDestroy,
                                                LokcCompositeGetBounds, LokcCompositeGetXYBounds,
                                                LokcCompositeGetBSphere, LokcCompositeGetExtremePoint,
                                                LokcCompositeTypeMassProperties);
    return sCompositeTypeId;
}

int16_t LokcCompositeGetTypeId(void) { return sCompositeTypeId; }

// ---- Composite geometry ----

LokcGeometry *LokcCompositeCreate(int elementMaxCount)
{
    // A capacity of at least 1 ensures that doubling in LokcCompositeAddElement always enlarges
    // the array.
    if (!check(elementMaxCount >= 1, "elementMaxCount"))
        return nullptr;
    LokcComposite *c = static_cast<LokcComposite *>(KaMemoryAPI_create(sizeof(LokcComposite)));
    if (!check(c != nullptr, "c"))
        return nullptr;
    // The element array holds only pointers; the models themselves stay owned by the caller.
    c->m_models = static_cast<LokcModel **>(KaMemoryAPI_create(sizeof(LokcModel *) * size_t(elementMaxCount)));
    if (!check(c->m_models != nullptr, "c->m_models")) {
        KaMemoryAPI_destroy(c);
        return nullptr;
    }
    // The record is initialised as the composite kind before its own fields are set.
    LokcGeometryInitObject(c, kLokcGeometryComposite);
    c->m_elemMaxCount = elementMaxCount;
    c->m_elemCount = 0;
    c->m_radius = 0;
    c->m_centre[0] = c->m_centre[1] = c->m_centre[2] = 0;
    return c;
}

void LokcCompositeDestroy(LokcGeometry *g)
{
    if (!g)
        return;
    KaMemoryAPI_destroy(asComposite(g)->m_models);
    KaMemoryAPI_destroy(g);
}

bool LokcCompositeContains(const LokcGeometry *geometry, const LokcGeometry *target)
{
    // The identity test comes first, so a composite counts as containing itself; null element
    // slots are skipped during the walk.
    if (geometry == target)
        return true;
    if (!isComposite(geometry))
        return false;
    const LokcComposite *c = static_cast<const LokcComposite *>(geometry);
    for (int e = 0; e < c->m_elemCount; ++e)
        if (c->m_models[e] && LokcCompositeContains(c->m_models[e]->mGeometry, target))
            return true;
    return false;
}

bool LokcCompositeHoldsModel(const LokcGeometry *geometry, const LokcModel *model)
{
    if (!isComposite(geometry))
        return false;
    const LokcComposite *c = static_cast<const LokcComposite *>(geometry);
    for (int e = 0; e < c->m_elemCount; ++e) {
        const LokcModel *element = c->m_models[e];
        // This matches on model identity, not geometry, so two models sharing one geometry are
        // told apart.
        if (element && (element == model || LokcCompositeHoldsModel(element->mGeometry, model)))
            return true;
    }
    return false;
}

int LokcCompositeAddElement(LokcGeometry *g, LokcModel *element, KaReal *relative)
{
    if (!check(g != nullptr, "c") || !check(element != nullptr, "elemModel"))
        return 0;
    LokcComposite *c = asComposite(g);
    if (!check(c->m_models != nullptr, "c->m_models"))
        return 0;
    // Every addition is checked, so no composite ever holds a cycle and this
    // walk ends.
    if (LokcCompositeContains(element->mGeometry, c)) {
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning,
                  "LokcCompositeAddElement: the element contains the composite it would be added to; refused.");
        return 0;
    }
    if (c->m_elemCount >= c->m_elemMaxCount) {
        // Example: a full array of 4 becomes 8. On failure, m_models and m_elemMaxCount keep their
        // old values.
        const int grown = c->m_elemMaxCount * 2;
        LokcModel **models =
            static_cast<LokcModel **>(KaMemoryAPI_resize(c->m_models, sizeof(LokcModel *) * size_t(grown)));
        if (!check(models != nullptr, "c->m_elemCount < c->m_elemMaxCount"))
            return 0;
        c->m_models = models;
        c->m_elemMaxCount = grown;
    }
    // Only the pointer is stored, so the matrix behind relative is read again on every later
    // transform update.
    element->mRelTM = relative;
    c->m_models[c->m_elemCount++] = element;
    return c->m_elemCount;
}

int LokcCompositeRemoveElement(LokcGeometry *g, int index)
{
    if (!check(g != nullptr, "c"))
        return 0;
    LokcComposite *c = asComposite(g);
    if (!check(index >= 0, "index >= 0") || !check(index < c->m_elemCount, "index < c->m_elemCount"))
        return 0;
    // memmove is needed because the source and destination overlap. Example: with 4 elements,
    // removing index 1 shifts the 2 pointers at indices 2 and 3 down to 1 and 2.
    std::memmove(c->m_models + index, c->m_models + index + 1,
                 sizeof(LokcModel *) * size_t(c->m_elemCount - index - 1));
    return --c->m_elemCount;
}

LokcModel **LokcCompositeRemoveAllElements(LokcGeometry *g)
{
    if (!check(g != nullptr, "c"))
        return nullptr;
    LokcComposite *c = asComposite(g);
    // The returned array is the composite's own storage: later additions overwrite it, and
    // LokcCompositeDestroy frees it.
    for (int e = 0; e < c->m_elemCount; ++e)
        c->m_models[e]->mParent = nullptr;
    c->m_elemCount = 0;
    return c->m_models;
}

LokcModel *LokcCompositeGetElementModel(LokcGeometry *g, int index)
{
    if (!check(g != nullptr, "c"))
        return nullptr;
    LokcComposite *c = asComposite(g);
    if (!check(index >= 0 && index < c->m_elemCount, "(elemIndex >= 0 && elemIndex < c->m_elemCount)"))
        return nullptr;
    return c->m_models[index];
}

int LokcCompositeGetElementInfo(LokcGeometry *g, int index, LokcGeometry **geometry, KaReal **relative)
{
    // Going through LokcCompositeGetElementModel reuses its null and range checks, so a bad index
    // writes neither output.
    LokcModel *element = LokcCompositeGetElementModel(g, index);
    if (!element)
        return 0;
    if (geometry)
        *geometry = element->mGeometry;
    if (relative)
        *relative = element->mRelTM;
    return 1;
}

int LokcCompositeGetElementCount(LokcGeometry *g) { return check(g != nullptr, "c") ? asComposite(g)->m_elemCount : 0; }

int LokcCompositeGetElementMaxCount(LokcGeometry *g)
{
    return check(g != nullptr, "c") ? asComposite(g)->m_elemMaxCount : 0;
}

void LokcCompositeUpdateElementTransforms(LokcGeometry *g, const KaReal *transform)
{
    if (!check(g != nullptr, "c") || !check(transform != nullptr, "transform"))
        return;
    LokcComposite *c = asComposite(g);
    for (int e = 0; e < c->m_elemCount; ++e) {
        LokcModel *element = c->m_models[e];
        // An element without storage is reported and skipped, and so are its nested elements.
        if (!check(element->mGlobalTM != nullptr, "elemM->mGlobalTM"))
            continue;
        // The element's transform is written before recursing, because a nested composite places
        // its own elements from this fresh mGlobalTM.
        placeElement(element->mGlobalTM, element->mRelTM, transform);
        if (isComposite(element->mGeometry))
            LokcCompositeUpdateElementTransforms(element->mGeometry, element->mGlobalTM);
    }
}

void LokcCompositeBuildBSphere(LokcGeometry *g)
{
    if (!check(g != nullptr, "c"))
        return;
    LokcComposite *c = asComposite(g);
    lsVec3 centre(0, 0, 0);
    KaReal R = 0;
    for (int e = 0; e < c->m_elemCount; ++e) {
        LokcModel *element = c->m_models[e];
        // A nested composite rebuilds first, so the sphere read for it next reflects its current
        // elements.
        if (isComposite(element->mGeometry))
            LokcCompositeBuildBSphere(element->mGeometry);
        KaVector3 local = {0, 0, 0};
        KaReal r = 0;
        LokcGeometryGetBSphere(element->mGeometry, local, &r);
        lsVec3 s(local[0], local[1], local[2]);
        // The sphere centre is mapped from the element's frame into the composite's frame; with no
        // relative transform it is already there.
        if (element->mRelTM)
            lsTransformFromMatrix(element->mRelTM)->transformPoint(s, s);
        // The first element's sphere seeds the running sphere, so the zero start values are never
        // merged.
        if (e == 0) {
            centre = s;
            R = r;
            continue;
        }
        // The smallest sphere holding the sphere so far and this one.
        const lsVec3 v = s - centre;
        const KaReal d = v.norm();
        const KaReal big = r > R ? r : R, small = r > R ? R : r;
        // A positive value means one sphere lies strictly inside the other. Example: R = 5 at the
        // origin and r = 1 at (1, 0, 0) gives 5 - 2 = 3, so the running sphere stays.
        if (big - (d + small) > 0) {
            if (r > R) {
                centre = s;
                R = r;
            }
        } else if (d < 1e-14) {
            R = r > R ? r : R;
        } else {
            // The new diameter spans both far sides. Example: R = 1 at the origin and r = 1 at (4,
            // 0, 0) give grown = 3, and the centre moves by 2/4 of v to (2, 0, 0).
            const KaReal grown = (d + r + R) / 2;
            centre.addScaled((grown - R) / d, v);
            R = grown;
        }
    }
    c->m_radius = R;
    c->m_centre[0] = centre.x;
    c->m_centre[1] = centre.y;
    c->m_centre[2] = centre.z;
}

// ---- The type's registered functions ----

void LokcCompositeGetBounds(LokcGeometry *g, const KaReal *transform, KaVector3 min, KaVector3 max,
                            LokcInterval interval)
{
    // A null transform is reported before the composite is checked, and the outputs are left
    // untouched.
    if (!transform) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullTransform, " in LokcCompositeGetBounds.");
        return;
    }
    if (!check(g != nullptr, "c"))
        return;
    // The limits start inverted, so the first contributing box replaces them outright.
    for (int i = 0; i < 3; ++i) {
        min[i] = DBL_MAX;
        max[i] = -DBL_MAX;
    }
    // The transforms must be refreshed first, because mergeBounds reads every element's mGlobalTM.
    LokcCompositeUpdateElementTransforms(g, transform);
    // When nothing contributed, only max is changed; min already holds DBL_MAX from the reset.
    if (!mergeBounds(asComposite(g), min, max))
        for (int i = 0; i < 3; ++i)
            max[i] = DBL_MAX;
    for (int i = 0; i < 3; ++i) {
        interval[2 * i] = min[i];
        interval[2 * i + 1] = max[i];
    }
}

void LokcCompositeGetXYBounds(LokcGeometry *g, const KaReal *transform, KaReal bounds[4])
{
    if (!transform) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullTransform, " in LokcCompositeGetXYBounds.");
        return;
    }
    if (!check(g != nullptr, "c"))
        return;
    // Slots 0 and 2 are minima and slots 1 and 3 are maxima, so each starts at the opposite
    // extreme.
    bounds[0] = bounds[2] = DBL_MAX;
    bounds[1] = bounds[3] = -DBL_MAX;
    LokcCompositeUpdateElementTransforms(g, transform);
    mergeXYBounds(asComposite(g), bounds);
}

void LokcCompositeGetBSphere(LokcGeometry *g, KaVector3 centre, KaReal *radius)
{
    if (!check(g != nullptr, "c"))
        return;
    const LokcComposite *c = asComposite(g);
    for (int i = 0; i < 3; ++i)
        centre[i] = c->m_centre[i];
    *radius = c->m_radius;
}

void LokcCompositeGetExtremePoint(LokcGeometry *g, const KaReal *transform, const KaVector3 direction,
                                  KaVector3 point)
{
    if (!check(g != nullptr, "c") || !check(transform != nullptr, "transform"))
        return;
    LokcComposite *c = asComposite(g);
    const KaReal start = c->m_elemCount == 0 ? DBL_MAX : -DBL_MAX;
    for (int i = 0; i < 3; ++i)
        point[i] = start;
    // The support of a union is the support of the element reaching farthest:
    // a component-wise maximum of the element supports would lie outside
    // every element (elements at (1, 0, 0) and (0, 1, 0) along (1, 1, 0)).
    bool found = false;
    KaReal best = 0;
    for (int e = 0; e < c->m_elemCount; ++e) {
        LokcModel *element = c->m_models[e];
        if (element->mTemporaryDisabledStatus != 0)
            continue;
        KaMatrix4 placed;
        // Each element is placed from the transform passed in, not from its cached mGlobalTM, so
        // no earlier bounds update is needed.
        placeElement(placed, element->mRelTM, transform);
        KaVector3 p;
        LokcGeometryGetExtremePoint(element->mGeometry, placed, direction, p);
        const KaReal projection = p[0] * direction[0] + p[1] * direction[1] + p[2] * direction[2];
        // found lets the first enabled element win even when its projection is negative, which a
        // test against the starting best of 0 alone would reject.
        if (!found || projection > best) {
            found = true;
            best = projection;
            for (int i = 0; i < 3; ++i)
                point[i] = p[i];
        }
    }
}

int LokcCompositeGetMassProperties(LokcGeometry *g, KaReal *comTransform, KaReal *inertia, KaReal *volume,
                                   KaReal *mass)
{
    if (!check(g != nullptr, "c") || !check(comTransform && inertia && volume && mass, "outputs"))
        return 0;
    LokcComposite *c = asComposite(g);
    // An empty composite falls back to a solid sphere of the stored radius; before any build that
    // radius is 0 and every output is 0.
    if (c->m_elemCount == 0) {
        const KaReal R = c->m_radius;
        identityTransform(comTransform);
        for (int k = 0; k < 9; ++k)
            inertia[k] = (k % 4 == 0) ? 0.4 * R * R : 0;
        *volume = *mass = 4.1887902047863905 * R * R * R;
        return 1;
    }
    MassSum sum;
    // Each element is placed by its stored relative transform; a null transform puts its centre
    // frame directly in the composite frame.
    for (int e = 0; e < c->m_elemCount; ++e)
        addModel(sum, c->m_models[e], c->m_models[e]->mRelTM);
    sum.finish(comTransform, inertia, volume, mass);
    return 1;
}

int16_t LokcCompositeTypeMassProperties(LokcGeometry *g, KaReal *comTransform, KaReal *inertia, KaReal *volume)
{
    KaReal mass;
    return static_cast<int16_t>(LokcCompositeGetMassProperties(g, comTransform, inertia, volume, &mass));
}

int LokcModelArrayGetMassProperties(LokcModel **models, int count, KaReal *comTransform, KaReal *inertia,
                                    KaReal *volume, KaReal *mass)
{
    if (!check(comTransform && inertia && volume && mass, "outputs") ||
        !check(models != nullptr || count <= 0, "models"))
        return 0;
    MassSum sum;
    for (int k = 0; k < count; ++k)
        if (check(models[k] != nullptr, "models[k]"))
            addModel(sum, models[k], models[k]->mRelTM);
    sum.finish(comTransform, inertia, volume, mass);
    // These are the mirrored off-diagonal pairs of a row-major 3 x 3 matrix (xy/yx, xz/zx, yz/zy).
    // Averaging each pair, for example 0.2 and 0.4 to 0.3, removes rounding asymmetry.
    const int pairs[3][2] = {{1, 3}, {2, 6}, {5, 7}};
    for (const auto &p : pairs) {
        const KaReal mean = (inertia[p[0]] + inertia[p[1]]) / 2;
        inertia[p[0]] = inertia[p[1]] = mean;
    }
    return 1;
}
