/*
 * Test helpers that record collection events and object destruction as strings, for tests to
 * compare with expected lines. EventLog subscribes to universe and assembly collections and turns
 * each notification into one line. NamedEntity and NamedAssembly take their name on construction.
 * When given a log, they append a line on destruction. That log is not owned and must outlive
 * them.
 */
#ifndef TESTS_API_SIMULATION_ASSEMBLY_FIXTURE_H
#define TESTS_API_SIMULATION_ASSEMBLY_FIXTURE_H

#include <string>
#include <vector>

#include "api/collision/zkcollisiongeometry.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkuniverse.h"
#include "entity_fixture.h"

namespace assembly_fixture {

// One line per collection event: "<event>:<name of the object>".
class EventLog : public Zk::ZkEntityConstraintCollection<Zk::ZkUniverse>::Subscriber,
                 public Zk::ZkEntityConstraintCollection<Zk::ZkAssemblyBase>::Subscriber {
public:
    typedef Zk::ZkEntityConstraintCollectionBase::Event Event;
    // Each override forwards to add, so universe and assembly notifications land in one list in
    // arrival order.
    void notify(Zk::ZkUniverse *, Event e, Zk::ZkAssemblyBase *a) override { add(e, a); }
    void notify(Zk::ZkUniverse *, Event e, Zk::ZkCollisionGeometry *g) override { add(e, g); }
    void notify(Zk::ZkUniverse *, Event e, Zk::ZkEntity *x) override { add(e, x); }
    void notify(Zk::ZkAssemblyBase *, Event e, Zk::ZkAssemblyBase *a) override { add(e, a); }
    void notify(Zk::ZkAssemblyBase *, Event e, Zk::ZkEntity *x) override { add(e, x); }

    std::vector<std::string> lines;

private:
    template <typename T>
    void add(Event e, T *object)
    {
        // For example, event value 2 on an object named "box" gives "2:box", and a null object
        // gives "2:null".
        lines.push_back(std::to_string(static_cast<int>(e)) + ":" + (object ? object->getName() : "null"));
    }
};

// A named test entity that records its destruction in a shared log.
class NamedEntity : public entity_fixture::TestEntity {
public:
    NamedEntity(const char *name, std::vector<std::string> *deaths = nullptr) : mDeaths(deaths) { setName(name); }
    ~NamedEntity() override
    {
        if (mDeaths)
            mDeaths->push_back(std::string("entity ") + getName());
    }

private:
    std::vector<std::string> *mDeaths;
};

// A named assembly that records its destruction in a shared log.
class NamedAssembly : public Zk::ZkAssembly {
public:
    NamedAssembly(const char *name, std::vector<std::string> *deaths = nullptr) : mDeaths(deaths) { setName(name); }
    ~NamedAssembly() override
    {
        if (mDeaths)
            mDeaths->push_back(std::string("assembly ") + getName());
    }

private:
    std::vector<std::string> *mDeaths;
};

} // namespace assembly_fixture

#endif
