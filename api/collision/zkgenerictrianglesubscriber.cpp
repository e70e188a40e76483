/*
 * Filters the triangles passed through the triangle-subscriber callbacks and assigns their
 * materials from rules set by the host. visitNode tests the innermost node name, visitMaterial the
 * texture name and acceptTriangle the corners against boxes. Each callback first applies its
 * keep-or-reject filter, then writes the material of the first matching rule. Pattern tests go
 * through matches, which creates a per-subscriber cache of compiled expressions keyed by pattern
 * text on first use, so each text is compiled once and its failure is remembered. Copies start
 * without a cache, and clear drops it.
 */
#include "api/collision/zkgenerictrianglesubscriber.h"

#include <algorithm>
#include <exception>
#include <map>

#include <boost/regex.hpp>

#include "api/foundation/zkmessages.h"

namespace Zk {

// One compiled pattern per distinct text. A pattern that did not compile, or
// that once exceeded the library's limits, keeps its warning from being
// repeated.
class ZkGenericTriangleSubscriber::CompiledPatterns {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    struct Entry {
        boost::regex expression;
        bool compiled = false;
        bool warned = false;
    };

    Entry &find(const std::string &pattern)
    {
        // A cached entry, whether compiled or failed, is returned as it is, so a bad pattern is
        // never compiled again and its warning is not repeated.
        auto it = mEntries.find(pattern);
        if (it != mEntries.end())
            return it->second;
        // The entry is inserted before compiling, so a failure still leaves a record with compiled
        // false; std::map keeps this reference valid across later insertions.
        Entry &entry = mEntries[pattern];
        try {
            // Boost reports bad syntax by throwing; the handlers below turn that into one warning
            // and leave compiled false.
            entry.expression.assign(pattern, boost::regex::perl);
            entry.compiled = true;
        } catch (const std::exception &e) {
            entry.warned = true;
            ZkWarning(0,
                      "ZkGenericTriangleSubscriber: the pattern '%s' is not a valid regular expression (%s); it "
                      "matches nothing.\n",
                      pattern.c_str(), e.what());
        } catch (...) {
            entry.warned = true;
            ZkWarning(0,
                      "ZkGenericTriangleSubscriber: the pattern '%s' is not a valid regular expression (unknown "
                      "error); it matches nothing.\n",
                      pattern.c_str());
        }
        return entry;
    }

private:
    std::map<std::string, Entry> mEntries;
};

namespace {

// Whether p lies in the box spanned by a and b on every axis, bounds
// included, whichever of a and b is the larger on each axis.
bool inSpan(const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &p)
{
    // NaN comparisons are false, so a NaN coordinate is never inside. With a = (0, 0, 0), b = (1,
    // -1, 1) and p = (0.5, -0.5, 1), p is inside: each axis is ordered separately and bounds
    // count.
    for (int i = 0; i < 3; ++i)
        if (!(std::min(a[i], b[i]) <= p[i] && p[i] <= std::max(a[i], b[i])))
            return false;
    return true;
}

} // namespace

ZkGenericTriangleSubscriber::ZkGenericTriangleSubscriber() {}

// mCompiled is left to its default null, so the two subscribers never share or both delete one
// cache; the copy compiles again on first use.
ZkGenericTriangleSubscriber::ZkGenericTriangleSubscriber(const ZkGenericTriangleSubscriber &other)
    : ZkTriangleSubscriber(other),
      mNodeRejectFilter(other.mNodeRejectFilter),
      mNodeRules(other.mNodeRules),
      mTextureFilter(other.mTextureFilter),
      mTextureFilterKeeps(other.mTextureFilterKeeps),
      mTextureRules(other.mTextureRules),
      mBoundingBoxFilter(other.mBoundingBoxFilter),
      mBoundingBoxFilterKeeps(other.mBoundingBoxFilterKeeps),
      mBoundingBoxRules(other.mBoundingBoxRules),
      mDesiredLevelOfDetail(other.mDesiredLevelOfDetail)
{
}

// Keeps this subscriber's own cache; it is keyed by pattern text, so the copied patterns are
// compiled on first use.
ZkGenericTriangleSubscriber &ZkGenericTriangleSubscriber::operator=(const ZkGenericTriangleSubscriber &other)
{
    if (this == &other)
        return *this;
    mNodeRejectFilter = other.mNodeRejectFilter;
    mNodeRules = other.mNodeRules;
    mTextureFilter = other.mTextureFilter;
    mTextureFilterKeeps = other.mTextureFilterKeeps;
    mTextureRules = other.mTextureRules;
    mBoundingBoxFilter = other.mBoundingBoxFilter;
    mBoundingBoxFilterKeeps = other.mBoundingBoxFilterKeeps;
    mBoundingBoxRules = other.mBoundingBoxRules;
    mDesiredLevelOfDetail = other.mDesiredLevelOfDetail;
    return *this;
}

ZkGenericTriangleSubscriber::~ZkGenericTriangleSubscriber() { delete mCompiled; }

void ZkGenericTriangleSubscriber::setNodeRejectFilter(const std::string &pattern) { mNodeRejectFilter = pattern; }

void ZkGenericTriangleSubscriber::setTextureFilter(const std::string &pattern, bool keep)
{
    mTextureFilter = pattern;
    mTextureFilterKeeps = keep;
}

void ZkGenericTriangleSubscriber::setBoundingBoxFilter(const ZkBoundingBox &box, bool keep)
{
    mBoundingBoxFilter = box;
    mBoundingBoxFilterKeeps = keep;
}

void ZkGenericTriangleSubscriber::addNodeToMaterialRule(const std::string &pattern, ZkMaterial *material)
{
    RegexToMaterial rule;
    rule.mPattern = pattern;
    rule.mMaterial = material;
    mNodeRules.push_back(rule);
}

void ZkGenericTriangleSubscriber::addTextureToMaterialRule(const std::string &pattern, ZkMaterial *material)
{
    RegexToMaterial rule;
    rule.mPattern = pattern;
    rule.mMaterial = material;
    mTextureRules.push_back(rule);
}

void ZkGenericTriangleSubscriber::addBoundingBoxToMaterialRule(const ZkBoundingBox &box, ZkMaterial *material)
{
    BoundingBoxToMaterial rule;
    rule.mBox = box;
    rule.mMaterial = material;
    mBoundingBoxRules.push_back(rule);
}

void ZkGenericTriangleSubscriber::clear()
{
    mNodeRejectFilter.clear();
    mNodeRules.clear();
    mTextureFilter.clear();
    mTextureFilterKeeps = false;
    mTextureRules.clear();
    mBoundingBoxFilter = ZkBoundingBox();
    mBoundingBoxFilterKeeps = false;
    mBoundingBoxRules.clear();
    // -1 is the same value useMaximumLevelOfDetail sets.
    mDesiredLevelOfDetail = -1;
    // Dropping the cache here also frees compiled expressions of patterns that the cleared
    // settings no longer use.
    delete mCompiled;
    mCompiled = nullptr;
}

int ZkGenericTriangleSubscriber::getDesiredLevelOfDetail(ZkNode, const ZkArray<ChildLODNodeData> &)
{
    return mDesiredLevelOfDetail;
}

bool ZkGenericTriangleSubscriber::matches(const std::string &pattern, const std::string &name, bool whole)
{
    // The cache is only made when a pattern is first tested, so a subscriber with no patterns
    // never allocates it.
    if (!mCompiled) {
        mCompiled = new CompiledPatterns;
        if (!mCompiled) {
            ZkWarning(0, "ZkGenericTriangleSubscriber: out of memory; the pattern '%s' counts as no match.\n",
                      pattern.c_str());
            return false;
        }
    }
    CompiledPatterns::Entry &entry = mCompiled->find(pattern);
    // A pattern that failed to compile is treated as no match, without a new warning.
    if (!entry.compiled)
        return false;
    const char *why = nullptr;
    try {
        // regex_match needs the whole name to match, regex_search any substring: the pattern
        // "wall" is found in "wall_01" by search but does not match it whole.
        return whole ? boost::regex_match(name, entry.expression) : boost::regex_search(name, entry.expression);
    } catch (const std::exception &e) {
        why = e.what();
        if (!entry.warned)
            ZkWarning(0,
                      "ZkGenericTriangleSubscriber: matching the pattern '%s' exceeded the regular-expression "
                      "limits (%s); it counts as no match.\n",
                      pattern.c_str(), why);
    } catch (...) {
        if (!entry.warned)
            ZkWarning(0,
                      "ZkGenericTriangleSubscriber: matching the pattern '%s' exceeded the regular-expression "
                      "limits (unknown error); it counts as no match.\n",
                      pattern.c_str());
    }
    // Both failure paths end here. The flag only silences later warnings; each later call with
    // this pattern still attempts the match.
    entry.warned = true;
    return false;
}

void ZkGenericTriangleSubscriber::findZkMaterial(const std::string &name, const ZkArray<RegexToMaterial> &rules,
                                                 ZkMaterial **material)
{
    // Rules are tried in insertion order, and the first hit ends the search, so a later rule with
    // the same pattern never applies.
    for (size_t i = 0; i < rules.size(); ++i) {
        if (matches(rules[i].mPattern, name, false)) {
            if (material)
                *material = rules[i].mMaterial;
            return;
        }
    }
}

ZkTriangleSubscriber::eResult ZkGenericTriangleSubscriber::visitNode(const ZkArray<ZkNode> &path,
                                                                     ZkMaterial **material)
{
    if (path.empty())
        return kAccept;
    // Only the innermost node's name is tested, not the names of its ancestors.
    const std::string name = path.back().getName();
    // The reject filter needs a whole-name match: "tree" rejects "tree" but not "tree_2". Node
    // rules only need the pattern somewhere in the name.
    if (!mNodeRejectFilter.empty() && matches(mNodeRejectFilter, name, true))
        return kReject;
    findZkMaterial(name, mNodeRules, material);
    return kAccept;
}

ZkTriangleSubscriber::eResult ZkGenericTriangleSubscriber::visitMaterial(const MaterialProperties &properties,
                                                                         ZkMaterial **material)
{
    if (!mTextureFilter.empty()) {
        const bool found = matches(mTextureFilter, properties.mTextureName, false);
        // With keep true a texture not found is rejected; with keep false a texture found is
        // rejected. An empty texture name is still tested.
        if (found != mTextureFilterKeeps)
            return kReject;
    }
    findZkMaterial(properties.mTextureName, mTextureRules, material);
    return kAccept;
}

bool ZkGenericTriangleSubscriber::acceptTriangle(const TriangleAccessData &, const ZkVector3 &vertexA,
                                                 const ZkVector3 &vertexB, const ZkVector3 &vertexC,
                                                 ZkMaterial **material)
{
    if (mBoundingBoxFilter.isValid()) {
        const ZkVector3 &lo = mBoundingBoxFilter.getMin(), &hi = mBoundingBoxFilter.getMax();
        // Only corners are tested: a triangle whose edge crosses the box while all three corners
        // lie outside counts as not touching.
        const bool touching = inSpan(lo, hi, vertexA) || inSpan(lo, hi, vertexB) || inSpan(lo, hi, vertexC);
        if (touching != mBoundingBoxFilterKeeps)
            return false;
    }
    // Rule boxes are tested without a validity check, and a triangle with corners in several boxes
    // takes the first box's material.
    for (size_t i = 0; i < mBoundingBoxRules.size(); ++i) {
        const ZkVector3 &a = mBoundingBoxRules[i].mBox.getMin(), &b = mBoundingBoxRules[i].mBox.getMax();
        if (inSpan(a, b, vertexA) || inSpan(a, b, vertexB) || inSpan(a, b, vertexC)) {
            if (material)
                *material = mBoundingBoxRules[i].mMaterial;
            return true;
        }
    }
    // A triangle in no rule box is still accepted, and *material is left as it was.
    return true;
}

} // namespace Zk
