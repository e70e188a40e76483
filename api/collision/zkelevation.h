#ifndef ZKELEVATION_H
#define ZKELEVATION_H

namespace Zk {

class ZkCollisionSensor;

// How high the ground is under a point or under a box, from the collision
// geometries of a list of sensors and parts (lengths in metres, world
// frame; up is the index 0, 1 or 2 of the world axis that points up).
// Nothing found gives the lowest double, -DBL_MAX.
class ZkElevation {
public:
    // The highest surface of the height fields and terrains among the
    // sensors' geometries straight under or over position along up; a shape
    // counts only when its own up axis (a field's z, a created terrain's up
    // axis) points along up within 0.001. normal (may be null) receives that
    // surface's unit normal (world), or the unit axis up when no shape
    // contributed. count <= 0 or a null list gives -DBL_MAX; up outside
    // 0-2 is the fatal error "ZkElevation::getObjectListPositionElevation: up
    // must be within 0 and 2\n" and then -DBL_MAX; a null or non-finite
    // position warns and gives -DBL_MAX.
    static double getObjectListPositionElevation(double position[3], int up, ZkCollisionSensor *const sensors[],
                                                 int count, double normal[3]);
    // The height along z at which the box [boxMin, boxMax], lowered from the
    // top of the parts' geometries near it, first touches one of them (within
    // size z / 200). Only parts (entity type 1) count; sensors are ignored.
    // The probe box is sized and raised along z, so the answer means
    // something for up = 2 only. count < 1, a null list or no part geometry
    // near the box gives -DBL_MAX; up outside 0-2 is the fatal error
    // "ZkElevation::getObjectListBBoxElevation: up must be within 0 and 2\n"
    // and then -DBL_MAX; a box that is not finite or has a size not above 0
    // warns and gives -DBL_MAX.
    static double getObjectListBBoxElevation(double boxMin[3], double boxMax[3], int up,
                                             ZkCollisionSensor *const sensors[], int count);

private:
    ZkElevation() = delete;
};

} // namespace Zk

#endif
