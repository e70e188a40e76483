#include "api/cables/zkcable.h"

namespace Zk {

ZkCable::ZkCable() {}

ZkCable::~ZkCable()
{
    for (ZkCableBase *s : mExtraSections)
        delete s;
    mExtraSections.clear();
    delete mProperties;
    mProperties = nullptr;
}

ZkCableBase *ZkCable::getCable(int s)
{
    if (s == 0)
        return this;
    return s > 0 && static_cast<size_t>(s) <= mExtraSections.size() ? mExtraSections[static_cast<size_t>(s - 1)]
                                                                    : nullptr;
}

const ZkCableBase *ZkCable::getCable(int s) const { return const_cast<ZkCable *>(this)->getCable(s); }

double ZkCable::getCurrentLargestSegmentLength(int s) const
{
    const ZkCableBase *c = getCable(s);
    return c ? c->_getCurrentLargestSegmentLength() : 0.0;
}

void ZkCable::updateCableRelax()
{
    ZkCableBase::updateCableRelax();
    for (ZkCableBase *s : mExtraSections)
        s->updateCableRelax();
}

void ZkCable::_connectUniverse(ZkUniverse *universe)
{
    ZkAssemblyBase::_connectUniverse(universe);
    if (mProperties)
        mProperties->setUniverse(universe);
}

} // namespace Zk
