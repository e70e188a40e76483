#ifndef ZKINRANGE_H
#define ZKINRANGE_H

namespace Zk {

// True when v lies between a and b, both ends included, whichever of them is
// larger. A NaN anywhere gives false.
inline bool inRange(double v, double a, double b) { return (a <= v && v <= b) || (b <= v && v <= a); }

} // namespace Zk

#endif
