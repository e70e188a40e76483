#ifndef ZKCONTACTPROPERTIES_H
#define ZKCONTACTPROPERTIES_H

#include "api/collision/zkcontactmaterial.h"

namespace Zk {

// The older interface to a contact material: a thin facade over one
// ZkContactMaterial (its own or one it wraps) with friction setters for the
// primary (axis 0) and secondary (axis 1) linear friction axes. Friction
// models are those of ZkMaterialBase.
class ZkContactProperties {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // How many linear friction directions the contact has.
    enum FrictionType { kFrictionTypeNone = 0, kFrictionTypeOneDirection = 1, kFrictionTypeTwoDirections = 2 };

    // Creates and owns a default contact material.
    ZkContactProperties();
    // Wraps material without owning it (it must outlive the facade).
    explicit ZkContactProperties(ZkContactMaterial *material);
    ~ZkContactProperties();
    ZkContactProperties(const ZkContactProperties &) = delete;
    // Assigns the other's contact material to this one's (unless the same).
    ZkContactProperties &operator=(const ZkContactProperties &other);

    ZkContactMaterial *getContactMaterial() const { return mMaterial; }
    // The contact material's default values.
    void reset() { mMaterial->reset(); }

    // 0: both linear axes none; 1: secondary none, primary box unless it has
    // a model; 2: each linear axis box unless it has a model. The angular
    // axes are set to none in every case. Other types change only those.
    void setFrictionType(int type);
    // 0 when both linear models are none, 2 when neither is, else 1; when
    // only the secondary axis has a model it first warns
    // "ZkContactProperties::getFrictionType: The one direction is along the
    // secondary axis".
    int getFrictionType() const;

    // Without suffix both linear axes, Primary axis 0, Secondary axis 1.
    void setFrictionModel(int model);
    void setFrictionModelPrimary(int model);
    void setFrictionModelSecondary(int model);
    int getFrictionModelPrimary() const;
    int getFrictionModelSecondary() const;
    void setBoxFrictionForce(double force);
    void setBoxFrictionForcePrimary(double force);
    void setBoxFrictionForceSecondary(double force);
    double getBoxFrictionForcePrimary() const;
    double getBoxFrictionForceSecondary() const;
    void setFrictionCoefficient(double coefficient);
    void setFrictionCoefficientPrimary(double coefficient);
    void setFrictionCoefficientSecondary(double coefficient);
    double getFrictionCoefficientPrimary() const;
    double getFrictionCoefficientSecondary() const;
    void setSlip(double slip);
    void setSlipPrimary(double slip);
    void setSlipSecondary(double slip);
    double getSlipPrimary() const;
    double getSlipSecondary() const;
    void setSlide(double slide);
    void setSlidePrimary(double slide);
    void setSlideSecondary(double slide);
    double getSlidePrimary() const;
    double getSlideSecondary() const;

    // Forwarded to the contact material.
    void setCompliance(double compliance) { mMaterial->setCompliance(compliance); }
    double getCompliance() const { return mMaterial->getCompliance(); }
    void setDamping(double damping) { mMaterial->setDamping(damping); }
    double getDamping() const { return mMaterial->getDamping(); }
    void setAdhesiveForce(double force) { mMaterial->setAdhesiveForce(force); }
    double getAdhesiveForce() const { return mMaterial->getAdhesiveForce(); }
    void setRestitution(double restitution) { mMaterial->setRestitution(restitution); }
    double getRestitution() const { return mMaterial->getRestitution(); }
    void setRestitutionThreshold(double speed) { mMaterial->setRestitutionThreshold(speed); }
    double getRestitutionThreshold() const { return mMaterial->getRestitutionThreshold(); }
    void setRollingResistanceCoeffType(int type) { mMaterial->setRollingResistanceCoeffType(type); }
    int getRollingResistanceCoeffType() const { return mMaterial->getRollingResistanceCoeffType(); }
    void setRollingResistanceBaseCoeff(double c) { mMaterial->setRollingResistanceBaseCoeff(c); }
    double getRollingResistanceBaseCoeff() const { return mMaterial->getRollingResistanceBaseCoeff(); }
    void setRollingResistanceSpeedFactor(double f) { mMaterial->setRollingResistanceSpeedFactor(f); }
    double getRollingResistanceSpeedFactor() const { return mMaterial->getRollingResistanceSpeedFactor(); }
    void setRollingResistanceCoeffTable(int n, const double *x, const double *y)
    {
        mMaterial->setRollingResistanceCoeffTable(n, x, y);
    }
    const ZkTable1D &getRollingResistanceCoeffTable() const { return mMaterial->getRollingResistanceCoeffTable(); }
    void setTireModelParams(const ZkTireModelParams *params) { mMaterial->setTireModelParams(params); }
    const ZkTireModelParams *getTireModelParams() const { return mMaterial->getTireModelParams(); }

private:
    ZkContactMaterial *mMaterial;
    bool mOwnsMaterial;
};

} // namespace Zk

#endif
