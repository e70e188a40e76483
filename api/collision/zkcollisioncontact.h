#ifndef ZKCOLLISIONCONTACT_H
#define ZKCOLLISIONCONTACT_H

#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkMaterial;

// A read-only face of one contact of an intersect result: the contact record
// of the collision module and the pair's two models. A value: copied freely,
// owning nothing; valid while the result it came from is.
//
// Position (world, m) and normal (unit, world, from the second geometry
// towards the first); the penetration is minus the contact's separation.
// Reading a view without contact is a fatal error in the debug
// configuration; the release configuration answers zeros and nulls.
class ZkCollisionContact {
public:
    ZkCollisionContact(LokcContact *contact, const LokcModel *m1, const LokcModel *m2)
        : mContact(contact), mModel1(m1), mModel2(m2)
    {
    }

    void getPosition(double out[3]) const;
    void getNormal(double out[3]) const;
    double getPenetration() const;
    // Writes the separation -p into the collision module's contact.
    void setPenetration(double p);
    // Feature dimension on each side: 0 vertex, 1 edge, 2 face, 3 curved.
    void getDimensions(short *d1, short *d2) const;
    // The primitive (triangle, cell, element) on each side.
    void getIndices(int *i1, int *i2) const;
    int getIndex1() const;
    int getIndex2() const;
    // The collision geometries of the models stamped into the contact (the
    // elements' for composite pairs).
    ZkCollisionGeometry *getCollisionGeometry1() const;
    ZkCollisionGeometry *getCollisionGeometry2() const;
    // The material of each side at the contact's primitive (the shape's
    // material map, else the geometry's material); null without geometry.
    ZkMaterial *getMaterial1() const;
    ZkMaterial *getMaterial2() const;
    void getMaterials(ZkMaterial **m1, ZkMaterial **m2) const;
    // Deprecated: the material table indices of those materials (0 for none).
    int getMaterialIndex1() const;
    int getMaterialIndex2() const;
    void getMaterialIndices(int *i1, int *i2) const;
    // Whether the shape of side which (1, else 2) is exactly of classId. The
    // debug configuration reports another which as a fatal error.
    bool isOfExactClassType(int which, int classId) const;

    LokcContact *getLokcContact() const { return mContact; }

private:
    // False, with the fatal error "ZkCollisionContact::<method>: no result" in
    // the debug configuration, when there is no contact.
    bool check(const char *method) const;

    LokcContact *mContact;
    const LokcModel *mModel1;
    const LokcModel *mModel2;
};

} // namespace Zk

#endif
