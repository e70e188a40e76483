// The deprecated contact-properties facades of dynamics contacts: one
// process-wide list, a facade per contact record, kept until process exit.

#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkcontactproperties.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

// Keyed by the contact's material record. The list owns both view and facade and deletes them when
// it is destroyed.
struct FacadeEntry {
    LokdContactMaterial *record;
    ZkContactMaterial *view;     // class-layer view over the record
    ZkContactProperties *facade; // does not own the view
};

class FacadeList {
public:
    // Each facade is deleted before its view, because the facade uses the view but does not own
    // it.
    ~FacadeList()
    {
        for (size_t i = 0; i < mEntries.size(); ++i) {
            delete mEntries[i].facade;
            delete mEntries[i].view;
        }
    }

    // Linear search by record pointer. The first request for a record makes its entry; later
    // requests return that same facade.
    ZkContactProperties *facadeOf(LokdContactMaterial *record)
    {
        for (size_t i = 0; i < mEntries.size(); ++i)
            if (mEntries[i].record == record)
                return mEntries[i].facade;
        ZkContactMaterial *view = new ZkContactMaterial(record);
        ZkContactProperties *facade = view ? new ZkContactProperties(view) : nullptr;
        // On failure nothing is recorded, so a later call for the same record tries again.
        if (!facade) {
            delete view;
            ZkWarning(0, "ZkDynamicsContact::getContactProperties: not enough memory for a facade.\n");
            return nullptr;
        }
        mEntries.push_back(FacadeEntry{record, view, facade});
        return facade;
    }

private:
    ZkArray<FacadeEntry> mEntries;
};

} // namespace

ZkContactProperties *ZkDynamicsContact::getContactProperties()
{
    ZkWarnDeprecated("ZkDynamicsContact::getContactProperties", "ZkDynamicsContact::getContactMaterial");
    LokdContactMaterial *record = getContactMaterial();
    if (!record)
        return nullptr;
    // A function-local static, built on the first call and destroyed at process exit together with
    // every facade it made.
    static FacadeList sFacades;
    return sFacades.facadeOf(record);
}

} // namespace Zk
