#include "api/devices/zknavigation3d.h"

namespace Zk {

// Member by member, after the device's own copy.
Navigation3D::Navigation3D(const Navigation3D &other) = default;
Navigation3D &Navigation3D::operator=(const Navigation3D &other) = default;

} // namespace Zk
