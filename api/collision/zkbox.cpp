#include "api/collision/zkbox.h"

#include "kcd/src/primitives/kcdbox.h"

namespace Zk {

ZkBox::ZkBox(double x, double y, double z) { create(x, y, z, "ZkBox::ZkBox:size must be positive.\n"); }

ZkBox::ZkBox(const double dims[3]) { create(dims[0], dims[1], dims[2], "ZkBox::ZkBox:size must be positive.\n"); }

void ZkBox::create(double x, double y, double z, const char *sizeText)
{
    if (!_checkSize(x, false, sizeText) || !_checkSize(y, false, sizeText) || !_checkSize(z, false, sizeText))
        return;
    mLokcGeometry = LokcBoxCreate(x, y, z);
    if (!mLokcGeometry)
        _reportOutOfMemory("ZkBox::ZkBox:out of memory\n");
}

ZkGeometry *ZkBox::clone()
{
    double dims[3];
    getDimensions(dims);
    return new ZkBox(dims);
}

void ZkBox::setDimensions(double x, double y, double z)
{
    const char *text = "ZkBox::setDimensions:size must be positive.\n";
    if (!_checkSize(x, false, text) || !_checkSize(y, false, text) || !_checkSize(z, false, text))
        return;
    if (!mLokcGeometry)
        return;
    LokcBoxSetDimensions(mLokcGeometry, x, y, z);
    _invalidateMassProperties();
}

void ZkBox::getDimensions(double out[3]) const
{
    out[0] = out[1] = out[2] = 0;
    if (mLokcGeometry)
        LokcBoxGetDimensions(mLokcGeometry, &out[0], &out[1], &out[2]);
}

} // namespace Zk
