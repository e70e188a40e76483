#ifndef ZKGENERICTRIANGLESUBSCRIBER_H
#define ZKGENERICTRIANGLESUBSCRIBER_H

#include <string>

#include "api/collision/zktrianglesubscriber.h"
#include "api/foundation/zkboundingbox.h"

namespace Zk {

// The library's rule-based triangle filter.
//
// - Nodes: a node whose whole name matches the node reject filter is
//   rejected; otherwise the first node rule whose pattern is found in the
//   name gives the material.
// - Materials: the texture filter, found anywhere in the texture name,
//   rejects the material (keep false) or keeps only matching ones (keep
//   true); otherwise the first texture rule found in the name gives the
//   material.
// - Triangles: a valid filter box rejects the triangles touching it (keep
//   false) or keeps only those (keep true), a triangle touching the box when
//   one of its corners lies in it, bounds included; then the first
//   bounding-box rule whose box holds a corner gives the material.
// An empty filter (pattern "" or the empty box) filters nothing. Rules keep
// the order they were added in; materials are not owned.
//
// Patterns are Perl-syntax regular expressions (Boost regex). They may come
// from a host's files, so a pattern that does not compile, or whose match
// exceeds the regex library's complexity limit (catastrophic backtracking
// such as "(a+)+$"), never escapes: it warns once per pattern and subscriber
// ("ZkGenericTriangleSubscriber: the pattern '<p>' is not a valid regular
// expression (<why>); it matches nothing.\n" or "ZkGenericTriangleSubscriber:
// matching the pattern '<p>' exceeded the regular-expression limits (<why>);
// it counts as no match.\n") and the filter or rule counts as not matching.
// Each pattern is compiled once, at its first use, and kept with the
// subscriber.
class ZkGenericTriangleSubscriber : public ZkTriangleSubscriber {
public:
    struct RegexToMaterial {
        std::string mPattern;
        ZkMaterial *mMaterial = nullptr;
    };
    struct BoundingBoxToMaterial {
        ZkBoundingBox mBox;
        ZkMaterial *mMaterial = nullptr;
    };

    // No filter, no rule, level of detail -1.
    ZkGenericTriangleSubscriber();
    // Copies every setting (the compiled patterns are compiled again on use).
    ZkGenericTriangleSubscriber(const ZkGenericTriangleSubscriber &other);
    ZkGenericTriangleSubscriber &operator=(const ZkGenericTriangleSubscriber &other);
    ~ZkGenericTriangleSubscriber() override;

    void setNodeRejectFilter(const std::string &pattern);
    // keep true: only matching textures pass; false: matching textures are rejected.
    void setTextureFilter(const std::string &pattern, bool keep);
    // keep true: only triangles touching the box pass; false: they are rejected.
    void setBoundingBoxFilter(const ZkBoundingBox &box, bool keep);
    void addNodeToMaterialRule(const std::string &pattern, ZkMaterial *material);
    void addTextureToMaterialRule(const std::string &pattern, ZkMaterial *material);
    // The box's bounds may come in either order on each axis.
    void addBoundingBoxToMaterialRule(const ZkBoundingBox &box, ZkMaterial *material);
    // Every setting back to its default.
    void clear();

    void setDesiredLevelOfDetail(int level) { mDesiredLevelOfDetail = level; }
    void useMaximumLevelOfDetail() { mDesiredLevelOfDetail = -1; }
    void useMinimumLevelOfDetail() { mDesiredLevelOfDetail = 0; }
    // The stored level, whatever the node.
    int getDesiredLevelOfDetail(ZkNode node, const ZkArray<ChildLODNodeData> &children) override;

    // Filters and rules as described above; an empty path accepts and assigns nothing.
    eResult visitNode(const ZkArray<ZkNode> &path, ZkMaterial **material) override;
    eResult visitMaterial(const MaterialProperties &properties, ZkMaterial **material) override;
    bool acceptTriangle(const TriangleAccessData &data, const ZkVector3 &vertexA, const ZkVector3 &vertexB,
                        const ZkVector3 &vertexC, ZkMaterial **material) override;

protected:
    // Writes the material of the first rule whose pattern is found in name;
    // leaves *material untouched when none is.
    void findZkMaterial(const std::string &name, const ZkArray<RegexToMaterial> &rules, ZkMaterial **material);

private:
    class CompiledPatterns;

    // Whether pattern matches name: the whole name (whole) or anywhere in it.
    // A pattern that fails warns once and answers false.
    bool matches(const std::string &pattern, const std::string &name, bool whole);

    std::string mNodeRejectFilter;
    ZkArray<RegexToMaterial> mNodeRules;
    std::string mTextureFilter;
    bool mTextureFilterKeeps = false;
    ZkArray<RegexToMaterial> mTextureRules;
    ZkBoundingBox mBoundingBoxFilter;
    bool mBoundingBoxFilterKeeps = false;
    ZkArray<BoundingBoxToMaterial> mBoundingBoxRules;
    int mDesiredLevelOfDetail = -1;
    CompiledPatterns *mCompiled = nullptr;  // owned; made at the first match
};

} // namespace Zk

#endif
