#ifndef ZKINRANGE_H
#define ZKINRANGE_H

namespace Zk {

// True when v lies between a and b, both ends included, whichever of the two
// is larger. Not-a-number is in no range.
inline bool inRange(double v, double a, double b) { return (a <= v && v <= b) || (b <= v && v <= a); }

} // namespace Zk

#endif
