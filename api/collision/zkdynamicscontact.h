#ifndef ZKDYNAMICSCONTACT_H
#define ZKDYNAMICSCONTACT_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkclasstype.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zkvector3.h"
#include "kdt/src/kdtcontact.h"

namespace Zk {

class ZkContactProperties;
class ZkPart;

// The class layer's face of a dynamics contact: a ZkDynamicsContact pointer
// is the toolkit's contact record itself (fromContact / getContactID), never
// an object of its own. The class therefore has no data and no virtual
// functions (a virtual call on a reinterpreted record could not work): its
// class-id queries are plain functions. Every operation forwards to the
// toolkit's contact functions, which refuse a handle that is not a contact.
// Lengths in metres, forces in newtons, torques in newton metres.
class ZkDynamicsContact {
public:
    static ZkDynamicsContact *fromContact(LokdContactID contact) { return reinterpret_cast<ZkDynamicsContact *>(contact); }
    LokdContactID getContactID() const
    {
        return reinterpret_cast<LokdContactID>(const_cast<ZkDynamicsContact *>(this));
    }

    // Class id 349, followed by ZkBase's ids.
    static int getStaticClassType() { return 349; }
    static const ZkArray<int> &getIDVector();
    bool isOfClassType(int classType) const;
    bool isOfExactClassType(int classType) const { return classType == getStaticClassType(); }

    // The parts owning the contact's two bodies (null for a missing body).
    void getPartPair(ZkPart **part1, ZkPart **part2) const;
    // The parts of the bodies the contact was made for, before merged parts
    // were mapped to the root of their group.
    void getOriginalPartPair(ZkPart **part1, ZkPart **part2) const;
    // Re-binds the contact to the parts' bodies (disabled meanwhile). Defined
    // with the part class.
    void setPartPair(ZkPart *part1, ZkPart *part2);

    void setUserData(void *data);
    void *getUserData() const;

    ZkVector3 getPosition() const;
    void setPosition(const ZkVector3 &position);
    // Unit normal, pointing from the second body towards the first.
    ZkVector3 getNormal() const;
    void setNormal(const ZkVector3 &normal);
    ZkReal getPenetration() const;
    void setPenetration(ZkReal penetration);
    // Weight of the contact within its group (1 by default).
    ZkReal getSurface() const;
    void setSurface(ZkReal surface);
    // Principal friction direction; setting one marks it given in the
    // contact's material.
    ZkVector3 getDirection() const;
    void setDirection(const ZkVector3 &direction);
    void setGroupIndex(int groupIndex);
    int getGroupIndex() const;  // -1: no group
    void setWeakContact(bool weak);
    bool getWeakContact() const;

    // Enables or disables the contact when its state differs; returns the
    // new state.
    bool enableContact(bool enable);
    bool isEnabled() const;

    // The force and torque last applied to body i (0 or 1); other indices
    // leave the output alone.
    void getForce(int i, ZkVector3 &force) const;
    void getTorque(int i, ZkVector3 &torque) const;

    // The contact's own copy of its contact material, edited in place (a
    // ZkContactMaterial view over it gives the class-layer operations); null
    // for a handle that is not a contact.
    LokdContactMaterial *getContactMaterial();
    const LokdContactMaterial *getContactMaterial() const;
    // The name recorded when the material was copied in.
    const char *getContactMaterialName() const;
    // Deprecated: use getContactMaterial. The debug configuration warns
    // "DEPRECATED: ...". Gives the contact-properties facade over this
    // contact's material, from one process-wide list that keeps a facade per
    // contact record (made on first request, deleted at process exit); null
    // for a handle that is not a contact.
    ZkContactProperties *getContactProperties();

    bool getIsSliding() const;
    bool getMatched() const;  // continues a contact of the previous step

    // Calls the friction-direction callback of body 0 with body 0 and this
    // contact, else that of body 1.
    void applyFrictionDirectionSubscriber();

private:
    ZkDynamicsContact() = delete;
    ~ZkDynamicsContact() = delete;
};

} // namespace Zk

#endif
