/*
 * Implements the node handle by forwarding each operation to the process-wide node interface, and
 * gives null handles a neutral answer without asking it. Also defines the default interface: every
 * operation warns and gives a neutral answer, except ref and unref, which silently answer 1, and
 * getAbsoluteTransform, which asks the current frame's scene-graph interface. The installed
 * interface lives in a function-local static pointer that starts at the default on first use. Each
 * operation looks that pointer up again, so an adapter assigned later takes effect from the next
 * call.
 */
#include "api/simulation/zknode.h"

#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkscenegraphinterface.h"

namespace Zk {

// The shared null handle that forwarding methods return when the handle, or the default interface,
// has no node to give.
const ZkNode ZkNode::NONE;

namespace {

// Re-reads the installed pointer on every call rather than caching a reference, so replacing the
// adapter never leaves a stale interface in use.
ZkNodeInterface &face() { return ZkGraphics::getNodeInterface(); }

} // namespace

// --- ZkNode: each operation forwards to the interface unless the handle is null

int ZkNode::ref() const { return mNode ? face().ref(*this) : 0; }

// Only this handle is cleared when the count reaches 0; other copies of the same handle keep the
// pointer. Under the default interface unref always reports 1, so the handle is never cleared.
int ZkNode::unref()
{
    if (!mNode)
        return 0;
    int left = face().unref(*this);
    if (left == 0)
        mNode = nullptr;
    return left;
}

// "InvalidNode" tells a null handle apart from the default interface's "NoAccessToName".
std::string ZkNode::getName() const { return mNode ? face().getName(*this) : "InvalidNode"; }

void ZkNode::setName(const std::string &name) const
{
    if (mNode)
        face().setName(*this, name);
}

std::string ZkNode::getClassName() const { return mNode ? face().getClassName(*this) : "InvalidNode"; }

// The three flags reach the interface unchanged; the handle gives them no meaning.
void ZkNode::addChild(ZkNode child, bool a, bool b, bool c) const
{
    if (mNode)
        face().addChild(*this, child, a, b, c);
}

void ZkNode::removeChild(ZkNode child) const
{
    if (mNode)
        face().removeChild(*this, child);
}

int ZkNode::getNumChildren() const { return mNode ? face().getNumChildren(*this) : 0; }
ZkNode ZkNode::getChild(int index) const { return mNode ? face().getChild(*this, index) : NONE; }
ZkNode ZkNode::findChild(const std::string &name) const { return mNode ? face().findChild(*this, name) : NONE; }
bool ZkNode::hasChild(ZkNode child) const { return mNode ? face().hasChild(*this, child) : false; }
ZkNode ZkNode::getParent(unsigned index) const { return mNode ? face().getParent(*this, index) : NONE; }
unsigned ZkNode::getNumParents() const { return mNode ? face().getNumParents(*this) : 0u; }

void ZkNode::validateOrInsertTransform() const
{
    if (mNode)
        face().validateOrInsertTransform(*this);
}

// The interface names this operation setScaleOnChild.
void ZkNode::insertScaleNode(const ZkVector3 &scale) const
{
    if (mNode)
        face().setScaleOnChild(*this, scale);
}

ZkTransform ZkNode::getTransform() const { return mNode ? face().getTransform(*this) : ZkTransform(); }

ZkTransform ZkNode::getAbsoluteTransform(const ZkNode *root) const
{
    return mNode ? face().getAbsoluteTransform(*this, root) : ZkTransform();
}

void ZkNode::setTransform(const ZkTransform &tm) const
{
    if (mNode)
        face().setTransform(*this, tm);
}

void ZkNode::enableCulling(bool on) const
{
    if (mNode)
        face().enableCulling(*this, on);
}

bool ZkNode::isCullingEnabled() const { return mNode ? face().isCullingEnabled(*this) : false; }

void ZkNode::enableLighting(bool on) const
{
    if (mNode)
        face().enableLighting(*this, on);
}

bool ZkNode::isLightingEnabled() const { return mNode ? face().isLightingEnabled(*this) : false; }

void ZkNode::enableFog(bool on) const
{
    if (mNode)
        face().enableFog(*this, on);
}

bool ZkNode::isFogEnabled() const { return mNode ? face().isFogEnabled(*this) : false; }

void ZkNode::hide(bool hidden, bool castShadow, bool receiveShadow) const
{
    if (mNode)
        face().hide(*this, hidden, castShadow, receiveShadow);
}

// A null handle reports hidden and switch on, the same answers the default interface gives.
bool ZkNode::isHidden() const { return mNode ? face().isHidden(*this) : true; }
bool ZkNode::isSwitchNodeON() const { return mNode ? face().isSwitchNodeON(*this) : true; }

ZkBoundingBox ZkNode::getBoundingBox() const { return mNode ? face().getBoundingBox(*this) : ZkBoundingBox(); }

ZkBoundingSphere ZkNode::getBoundingSphere() const
{
    // This is the same sphere the default interface returns, so callers see one neutral shape in
    // both cases.
    return mNode ? face().getBoundingSphere(*this) : ZkBoundingSphere(ZkVector3(0, 0, 0), -1.0);
}

ZkNode::ZkNodeType ZkNode::getNodeType() const { return mNode ? face().getNodeType(*this) : kNodeTypeUnknown; }

void ZkNode::setEffect(ZkNodeEffect effect, ZkNode effectNode) const
{
    if (mNode)
        face().setEffect(*this, effect, effectNode);
}

void ZkNode::setColor(const ZkColor &color) const
{
    if (mNode)
        face().setColor(*this, color);
}

ZkNode ZkNode::clone(bool deep) const { return mNode ? face().clone(*this, deep) : NONE; }

// Unlike the other operations, this one always asks the interface and passes NONE as the node. The
// default therefore warns and returns NONE.
ZkNode ZkNode::load(std::istream &in, const std::string &format) { return face().load(NONE, in, format); }

void ZkNode::save(std::ostream &out, const std::string &format) const
{
    if (mNode)
        face().save(*this, out, format);
}

void ZkNode::updateNodeTreeFromParts() const
{
    if (mNode)
        face().updateNodeTreeFromParts(*this);
}

// Only types 1 to 4 have names; kNodeTypeUnknown and any other value give the empty string.
std::string ZkNode::getNodeTypeName(ZkNodeType type)
{
    switch (type) {
    case kTransform:
        return "Transform";
    case kGroup:
        return "Group";
    case kEffect:
        return "Effect";
    case kNode:
        return "Node";
    default:
        return "";
    }
}

// --- the default node interface: warns, then answers neutrally

namespace {

// Warns on every call, not only the first, so a host without an adapter sees one message per
// operation used.
void warnDefault(const char *operation)
{
    ZkWarning(0,
              "ZkNodeInterface: default implementation of %s() is used. You may want to create and register a "
              "concrete class with ZK_GRAPHICS_REGISTER_NODE_INTERFACE for your own implentation.\n",
              operation);
}

// A function-local static, so the default exists on first use whatever order other files' static
// initialisers run in.
ZkNodeInterface &defaultNodeInterface()
{
    static ZkNodeInterface s_default;
    return s_default;
}

} // namespace

// These answer without a warning. Because unref reports 1 and never 0, handles are never nulled
// under the default interface.
int ZkNodeInterface::ref(ZkNode) { return 1; }
int ZkNodeInterface::unref(ZkNode) { return 1; }

std::string ZkNodeInterface::getName(ZkNode)
{
    warnDefault("getName");
    return "NoAccessToName";
}

void ZkNodeInterface::setName(ZkNode, const std::string &) { warnDefault("setName"); }

std::string ZkNodeInterface::getClassName(ZkNode)
{
    warnDefault("getClassName");
    return "NoAccessToName";
}

void ZkNodeInterface::addChild(ZkNode, ZkNode, bool, bool, bool) { warnDefault("addChild"); }
void ZkNodeInterface::removeChild(ZkNode, ZkNode) { warnDefault("removeChild"); }

int ZkNodeInterface::getNumChildren(ZkNode)
{
    warnDefault("getNumChildren");
    return 0;
}

ZkNode ZkNodeInterface::getChild(ZkNode, int)
{
    warnDefault("getChild");
    return ZkNode::NONE;
}

ZkNode ZkNodeInterface::findChild(ZkNode, const std::string &)
{
    warnDefault("findChild");
    return ZkNode::NONE;
}

bool ZkNodeInterface::hasChild(ZkNode, ZkNode)
{
    warnDefault("hasChild");
    return false;
}

ZkNode ZkNodeInterface::getParent(ZkNode, unsigned)
{
    warnDefault("getParent");
    return ZkNode::NONE;
}

unsigned ZkNodeInterface::getNumParents(ZkNode)
{
    warnDefault("getNumParents");
    return 0;
}

void ZkNodeInterface::validateOrInsertTransform(ZkNode) { warnDefault("validateOrInsertTransform"); }

ZkTransform ZkNodeInterface::getTransform(ZkNode)
{
    warnDefault("getTransform");
    return ZkTransform();
}

ZkTransform ZkNodeInterface::getAbsoluteTransform(ZkNode node, const ZkNode *)
{
    // The world transform of a host node is known to the current frame's
    // scene-graph interface. Its answer is taken whatever it reports: a
    // graph that does not know the node leaves the identity in place.
    ZkTransform t;
    ZkFrame *frame = ZkFrame::currentInstance();
    if (node.isNull() || !frame)
        return t;
    ZkSceneGraphInterface *graph = frame->getSGInterface();
    if (!graph)
        return t;
    // The matrix is seeded with the identity of t, so a graph that writes nothing hands back the
    // identity.
    double tm[4][4];
    // The scale output is read into this array but never applied to the result.
    double scale[3] = {1.0, 1.0, 1.0};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            tm[i][j] = t[i][j];
    // The root argument is not passed on: the graph is asked for the transform without it.
    graph->getNodeAbsoluteTransform(node, tm, scale, nullptr);
    t.set(tm);
    return t;
}

void ZkNodeInterface::setTransform(ZkNode, const ZkTransform &) { warnDefault("setTransform"); }
void ZkNodeInterface::enableCulling(ZkNode, bool) { warnDefault("enableCulling"); }

bool ZkNodeInterface::isCullingEnabled(ZkNode)
{
    warnDefault("isCullingEnabled");
    return false;
}

void ZkNodeInterface::enableLighting(ZkNode, bool) { warnDefault("enableLighting"); }

bool ZkNodeInterface::isLightingEnabled(ZkNode)
{
    warnDefault("isLightingEnabled");
    return false;
}

void ZkNodeInterface::enableFog(ZkNode, bool) { warnDefault("enableFog"); }

bool ZkNodeInterface::isFogEnabled(ZkNode)
{
    warnDefault("isFogEnabled");
    return false;
}

void ZkNodeInterface::hide(ZkNode, bool, bool, bool) { warnDefault("hide"); }

bool ZkNodeInterface::isHidden(ZkNode)
{
    warnDefault("isHidden");
    return true;
}

bool ZkNodeInterface::isSwitchNodeON(ZkNode)
{
    warnDefault("isSwitchNodeON");
    return true;
}

ZkBoundingBox ZkNodeInterface::getBoundingBox(ZkNode)
{
    warnDefault("getBoundingBox");
    return ZkBoundingBox();
}

ZkBoundingSphere ZkNodeInterface::getBoundingSphere(ZkNode)
{
    warnDefault("getBoundingSphere");
    return ZkBoundingSphere(ZkVector3(0, 0, 0), -1.0);
}

ZkNode::ZkNodeType ZkNodeInterface::getNodeType(ZkNode)
{
    warnDefault("getNodeType");
    return ZkNode::kNodeTypeUnknown;
}

void ZkNodeInterface::setEffect(ZkNode, ZkNode::ZkNodeEffect, ZkNode) { warnDefault("setEffect"); }
void ZkNodeInterface::setColor(ZkNode, const ZkColor &) { warnDefault("setColor"); }

ZkNode ZkNodeInterface::clone(ZkNode, bool)
{
    warnDefault("clone");
    return ZkNode::NONE;
}

ZkNode ZkNodeInterface::load(ZkNode, std::istream &, const std::string &)
{
    warnDefault("load");
    return ZkNode::NONE;
}

void ZkNodeInterface::save(ZkNode, std::ostream &, const std::string &) { warnDefault("save"); }
void ZkNodeInterface::updateNodeTreeFromParts(ZkNode) { warnDefault("updateNodeTreeFromParts"); }

// ZkNode::getNodeTypeName is static and maps the enum itself; it does not call this per-node
// version.
std::string ZkNodeInterface::getNodeTypeName(ZkNode)
{
    warnDefault("getNodeTypeName");
    return "";
}

void ZkNodeInterface::setScaleOnChild(ZkNode, const ZkVector3 &) { warnDefault("setScaleOnChild"); }

namespace ZkGraphics {

// Returns a reference to the pointer so a host can install its adapter by assigning through it.
// The first call points it at the default.
ZkNodeInterface *&getNodeInterfaceInternal()
{
    static ZkNodeInterface *s_interface = &defaultNodeInterface();
    return s_interface;
}

ZkNodeInterface &getNodeInterface()
{
    // If a host has assigned nullptr, the default interface answers again instead of the call
    // dereferencing null.
    ZkNodeInterface *installed = getNodeInterfaceInternal();
    return installed ? *installed : defaultNodeInterface();
}

} // namespace ZkGraphics

} // namespace Zk
