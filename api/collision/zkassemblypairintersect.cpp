/*
 * Switches collision pairs on or off between the entities of two assembly trees, or inside one
 * tree. apply works out how the two trees relate and picks a mode. collect gathers each tree's
 * entity lists as pointer ranges into mFirst and mSecond. applyWithin and applyAcross then walk
 * those ranges, calling the universe connector's entity-pair toggles. The ranges point into the
 * assemblies' own entity arrays and are rebuilt on every apply.
 */
#include "api/collision/zkassemblypairintersect.h"

#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkuniverseconnector.h"

namespace Zk {

namespace {

void toggle(const ZkEntity *e1, const ZkEntity *e2, bool disable)
{
    if (disable)
        disableEntityPairs(e1, e2);
    else
        enableEntityPairs(e1, e2);
}

} // namespace

AssemblyPairIntersect::AssemblyPairIntersect() : mMode(3), mUniverse(nullptr)
{
    // Room for the ranges of most trees, so that collecting seldom grows.
    mFirst.reserve(256);
    mSecond.reserve(256);
}

bool AssemblyPairIntersect::collect(ZkAssemblyBase *tree, const ZkAssemblyBase *skip, ZkArray<Range> &ranges)
{
    // Meeting skip leaves out its entities and its whole subtree, and reports true up the
    // recursion.
    if (tree == skip)
        return true;
    bool met = false;
    const unsigned n = tree->getEntityCountBase();
    if (n > 0) {
        // The entity list stays put while the pairs are switched: toggling
        // pairs changes no membership.
        ZkEntity *const *begin = &tree->mEntities[0];
        ranges.push_back(Range(begin, begin + n));
    }
    for (unsigned i = 0; i < tree->getAssemblyCountBase(); ++i)
        met = collect(tree->getAssembly(i), skip, ranges) || met;
    return met;
}

void AssemblyPairIntersect::apply(ZkAssemblyBase *a, ZkAssemblyBase *b, bool disable)
{
    if (!a || !b || !a->getUniverse() || a->getUniverse() != b->getUniverse())
        return;
    mUniverse = a->getUniverse();
    mMode = 3;
    mFirst.clear();
    mSecond.clear();
    if (a == b) {
        mMode = 2;
        collect(b, nullptr, mSecond);
    } else {
        // When neither tree holds the other, both collect calls run in full: mFirst gets all of
        // a's tree and mSecond all of b's, and the mode stays 3.
        if (collect(a, b, mFirst)) {
            mMode = 0;
            collect(b, nullptr, mSecond);
        } else if (collect(b, a, mSecond)) {
            // a sits inside b's tree: a's tree was left out of the second list.
            mMode = 1;
        }
    }
    // Modes 0 and 1 run both passes: pairs inside the second list, then pairs across the two
    // lists.
    if (mMode == 2 || mMode == 0 || mMode == 1)
        applyWithin(disable);
    if (mMode == 3 || mMode == 0 || mMode == 1)
        applyAcross(disable);
}

void AssemblyPairIntersect::applyWithin(bool disable) const
{
    // Each unordered pair is visited once: the inner loops start at the current range and, within
    // it, at e itself. For example, one range of 3 entities gives 3 + 2 + 1 = 6 toggles.
    for (size_t r = 0; r < mSecond.size(); ++r)
        for (ZkEntity *const *e = mSecond[r].first; e != mSecond[r].second; ++e)
            for (size_t s = r; s < mSecond.size(); ++s)
                for (ZkEntity *const *f = (s == r ? e : mSecond[s].first); f != mSecond[s].second; ++f)
                    toggle(*e, *f, disable);
}

void AssemblyPairIntersect::applyAcross(bool disable) const
{
    for (const Range &r : mFirst)
        for (ZkEntity *const *e = r.first; e != r.second; ++e)
            for (const Range &s : mSecond)
                for (ZkEntity *const *f = s.first; f != s.second; ++f)
                    toggle(*e, *f, disable);
}

} // namespace Zk
