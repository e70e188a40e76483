#ifndef ZKINTERSECTFILTERACCEPT_H
#define ZKINTERSECTFILTERACCEPT_H

namespace Zk {

// The collision module's question to an intersect filter, asked for each
// element of a composite before the element is tested against the other
// model: filter is the ZkIntersectFilter of one of the two models, userData1
// and userData2 the collision geometries of the element and of the other
// model. Non-zero when filter->isPairEnabled(geometry1, geometry2) accepts
// the pair; a pair with a side of no collision geometry is accepted (the
// module has nothing to ask about).
int ZkIntersectFilterAccept(void *filter, void *userData1, void *userData2);

// Installs ZkIntersectFilterAccept in the collision module (the frame does
// at construction); until then the module consults no filter inside
// composites.
void ZkInstallIntersectFilterAccept();

} // namespace Zk

#endif
