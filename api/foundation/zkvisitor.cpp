/*
 * Default callbacks, each answering kContinue, so a subclass overrides only the calls it needs.
 * The destructor is pure yet defined here, since every derived destructor calls it.
 */
#include "api/foundation/zkvisitor.h"

namespace Zk {

ZkVisitor::~ZkVisitor() {}

ZkVisitor::ReturnCode ZkVisitor::beginUniverse(ZkUniverse *) { return kContinue; }
ZkVisitor::ReturnCode ZkVisitor::endUniverse(ZkUniverse *) { return kContinue; }
ZkVisitor::ReturnCode ZkVisitor::beginAssembly(ZkAssemblyBase *) { return kContinue; }
ZkVisitor::ReturnCode ZkVisitor::endAssembly(ZkAssemblyBase *) { return kContinue; }
ZkVisitor::ReturnCode ZkVisitor::acceptEntity(ZkEntity *) { return kContinue; }
ZkVisitor::ReturnCode ZkVisitor::acceptConstraint(ZkConstraint *) { return kContinue; }
ZkVisitor::ReturnCode ZkVisitor::acceptGraphicAsset(ZkGraphicAsset *) { return kContinue; }

} // namespace Zk
