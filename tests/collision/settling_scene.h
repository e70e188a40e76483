#ifndef SETTLING_SCENE_H
#define SETTLING_SCENE_H

// Boxes and spheres dropped into a box-shaped bin: a dynamics world, a
// collision space over the bodies' models and the bin's five static models,
// and a small bridge between them that does what the class layer's bridge
// does each step: path-update the space, close its change phase, say goodbye
// and hello to the pairs, intersect the hello and stay pairs, turn their
// contacts into the world's contacts (the contacts of the previous step go
// back to the world's pool), open the next change phase; then the world
// steps. Shared by the acceptance test and the benchmark, which times the
// three parts of a step.
//
// The world's constraint solver is a choice of the scene. The standard solver
// factors the heap's one island as a whole, and its pivoting solve often
// fails to settle on a heap's contacts (four nearly coplanar contacts per
// face, each with two friction rows, make J M^-1 J^T nearly singular at the
// world's default compliance); the forces of the last pivot then stand, and
// they can be far outside the rows' bounds (normal forces of -10^6 N), which
// throws single bodies out of a resting heap. `negativeNormalForces` counts
// those rows. The iterative solver sweeps the contacts one by one and has no
// such failure; the acceptance test and the large benchmark use it.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "collision_startup.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtcontactmaterial.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"

namespace collisiontest {

class SettlingScene {
public:
    static constexpr double kStep = 1.0 / 60; // s
    static constexpr double kG = 9.81;        // m/s^2, along -z
    static constexpr double kSpacing = 0.45;  // m, between the bodies' starting places (no two overlap)
    static constexpr double kWall = 0.5;      // m, the bin's wall thickness
    // The world's constraint solvers.
    enum Solver { kStandardSolver = 0, kIterativeSolver = 1 };

    // n bodies, boxes and spheres taking turns, sizes 0.16 to 0.24 m, on a
    // grid of `side` x `side` columns above the bin's floor. The bodies have
    // no velocity damping.
    explicit SettlingScene(int n, Solver solver = kIterativeSolver, unsigned seed = 7)
        : side_(std::max(2, static_cast<int>(std::ceil(std::cbrt(n)))))
    {
        inner_ = side_ * kSpacing;
        height_ = 1.5 * (n / (side_ * side_) + 1) * kSpacing + 1;
        world_ = KdtWorldCreate(n + 8, 8 * n + 64);
        KdtPartitionParamsInit(&world_->partitionParameters);
        KdtWorldSetGravity(world_, 0, 0, -kG);
        world_->korParameters.constraint_solver = solver;
        space_ = LokcAxisSortCreate(7, n + 8, 8 * n + 64, 0);
        container_ = LokcModelPairContainerCreate(512);
        KdtContactMaterialInit(&material_);
        for (int a = 0; a < 2; ++a) {
            material_.values.frictionModel[a] = kLokdFrictionModelScaledBox;
            material_.values.frictionCoefficient[a] = 0.5;
        }
        addBin(); // the new space is in its change phase: the first step publishes every pair
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> size(0.08, 0.12), jitter(-0.01, 0.01);
        for (int i = 0; i < n; ++i) {
            const int col = i % side_, row = (i / side_) % side_, layer = i / (side_ * side_);
            const double x = (col + 0.5) * kSpacing + jitter(rng), y = (row + 0.5) * kSpacing + jitter(rng);
            const double z = 0.3 + layer * kSpacing;
            addBody(i % 2 == 0, size(rng), size(rng), size(rng), x, y, z, rng);
        }
        contacts_.reserve(16 * n);
        depths_.reserve(16 * n);
    }
    ~SettlingScene()
    {
        clearContacts();
        removeAll();
        LokcModelPairContainerDestroy(container_);
        LokcSpaceDestroy(space_);
        for (Item &item : items_) {
            LokcModelDestroy(item.model);
            LokcGeometryDestroy(item.geometry);
        }
        KdtPartitionOutputFree(&world_->partitionOutput, nullptr);
        KdtWorldDestroy(world_);
    }
    SettlingScene(const SettlingScene &) = delete;
    SettlingScene &operator=(const SettlingScene &) = delete;

    // Times of the last step's parts, s.
    struct Timing {
        double broad = 0, narrow = 0, dynamics = 0;
    };

    void step()
    {
        collide();
        advance();
    }

    // The collision part of a step: the space and the pairs, into contacts.
    void collide()
    {
        typedef std::chrono::steady_clock Clock;
        const Clock::time_point t0 = Clock::now();
        LokcSpacePathUpdateAll(space_, kStep);
        LokcSpaceEndChanges(space_);
        const Clock::time_point t1 = Clock::now();
        clearContacts();
        LokcSpacePairIterator iterator;
        LokcSpacePairIteratorBegin(space_, &iterator);
        bool more = true;
        while (more) {
            LokcModelPairContainerReset(container_);
            more = LokcSpaceGetPairs(space_, &iterator, container_);
            walk(container_);
        }
        LokcSpaceBeginChanges(space_);
        const Clock::time_point t2 = Clock::now();
        timing_.broad = std::chrono::duration<double>(t1 - t0).count();
        timing_.narrow = std::chrono::duration<double>(t2 - t1).count();
    }

    // The dynamics part: the world's step.
    void advance()
    {
        typedef std::chrono::steady_clock Clock;
        const Clock::time_point t0 = Clock::now();
        KdtWorldStep(world_, kStep);
        timing_.dynamics = std::chrono::duration<double>(Clock::now() - t0).count();
    }

    // Takes every model out of the space and runs the goodbyes that follows.
    void removeAll()
    {
        if (removed_)
            return;
        removed_ = true;
        for (Item &item : items_)
            LokcSpaceRemoveModel(item.model);
        LokcSpaceEndChanges(space_);
        LokcSpacePairIterator iterator;
        LokcSpacePairIteratorBegin(space_, &iterator);
        bool more = true;
        while (more) {
            LokcModelPairContainerReset(container_);
            more = LokcSpaceGetPairs(space_, &iterator, container_);
            walk(container_);
        }
        LokcSpaceBeginChanges(space_);
    }

    const Timing &timing() const { return timing_; }
    int bodyCount() const { return static_cast<int>(bodies_.size()); }
    int contactCount() const { return static_cast<int>(contacts_.size()); }
    int pairCount() const { return static_cast<int>(open_.size()); }
    // Pairs said hello to and not yet goodbye (by their models).
    const std::set<std::pair<const LokcModel *, const LokcModel *>> &openPairs() const { return open_; }
    long hellos() const { return hellos_; }
    long goodbyesWithoutHello() const { return strayGoodbyes_; }
    double inner() const { return inner_; }
    LokdBody *body(int i) const { return bodies_[i]; }
    LokcModel *model(int i) const { return items_[i].model; }
    LokdWorld *world() const { return world_; }

    // The largest distance (m) a body's centre lies outside the bin's inside.
    double farthestOutside() const
    {
        double worst = 0;
        for (LokdBody *b : bodies_) {
            KaVector3 p;
            KdtBodyGetPosition(b, p);
            for (int k = 0; k < 2; ++k)
                worst = std::max({worst, -p[k], p[k] - inner_});
            worst = std::max(worst, -p[2]);
        }
        return worst;
    }
    // The bodies' kinetic energy (J).
    double kineticEnergy() const
    {
        double e = 0;
        for (LokdBody *b : bodies_)
            e += KdtBodyGetKineticEnergy(b);
        return e;
    }
    // The contacts of the last step whose normal force came out below -tol
    // (N): a normal row without adhesion cannot pull, so each one is a solve
    // that did not settle.
    int negativeNormalForces(double tol = 1e-3) const
    {
        int count = 0;
        for (LokdContactID c : contacts_)
            if (KdtContactFromConstraint(c)->header.bclH.rowForce[0] < -tol)
                ++count;
        return count;
    }
    double highest() const
    {
        double z = 0;
        for (LokdBody *b : bodies_) {
            KaVector3 p;
            KdtBodyGetPosition(b, p);
            z = std::max(z, p[2]);
        }
        return z;
    }

private:
    struct Item {
        LokcGeometry *geometry;
        LokcModel *model;
        LokdBody *body;   // null for the bin
        KaMatrix4 tm;     // the bin's transform
    };
    typedef std::pair<const LokcModel *, const LokcModel *> Key;
    static Key keyOf(const LokcModel *a, const LokcModel *b) { return a < b ? Key(a, b) : Key(b, a); }

    void addStatic(double dx, double dy, double dz, double x, double y, double z)
    {
        Item item = {LokcBoxCreate(dx, dy, dz), nullptr, nullptr, {}};
        items_.push_back(item);
        Item &it = items_.back();
        for (int k = 0; k < 16; ++k)
            it.tm[k] = k % 5 == 0 ? 1 : 0;
        it.tm[12] = x;
        it.tm[13] = y;
        it.tm[14] = z;
    }
    void addBin()
    {
        items_.reserve(2 * side_ * side_ * side_ + 8);
        const double w = kWall, s = inner_, h = height_;
        addStatic(s + 2 * w, s + 2 * w, w, s / 2, s / 2, -w / 2);          // floor, its top at z = 0
        addStatic(w, s + 2 * w, h, -w / 2, s / 2, h / 2);                  // walls
        addStatic(w, s + 2 * w, h, s + w / 2, s / 2, h / 2);
        addStatic(s, w, h, s / 2, -w / 2, h / 2);
        addStatic(s, w, h, s / 2, s + w / 2, h / 2);
        for (Item &it : items_) {
            it.model = LokcModelCreate(it.geometry);
            LokcModelSetTransformPtr(it.model, it.tm);
            LokcSpaceInsertModel(space_, it.model);
        }
    }
    void addBody(bool box, double a, double b, double c, double x, double y, double z, std::mt19937 &rng)
    {
        const double density = 500; // kg/m^3
        LokdBody *body = KdtBodyCreate(world_);
        Item item = {nullptr, nullptr, body, {}};
        if (box) {
            const double m = density * 8 * a * b * c;
            item.geometry = LokcBoxCreate(2 * a, 2 * b, 2 * c);
            KdtBodySetMass(body, m);
            KaMatrix3 I = {m * (b * b + c * c) / 3, 0, 0, 0, m * (a * a + c * c) / 3, 0, 0, 0, m * (a * a + b * b) / 3};
            KdtBodySetInertiaTensor(body, I);
        } else {
            const double m = density * 4.18879 * a * a * a;
            item.geometry = LokcSphereCreate(a);
            KdtBodySetMass(body, m);
            KdtBodySetSphericalInertiaTensor(body, 0.4 * m * a * a);
        }
        std::normal_distribution<double> g;
        double q[4] = {g(rng), g(rng), g(rng), g(rng)};
        const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        KdtBodySetQuaternion(body, q[0] / l, q[1] / l, q[2] / l, q[3] / l);
        KdtBodySetPosition(body, x, y, z);
        KdtBodyEnable(body);
        item.model = LokcModelCreate(item.geometry);
        LokcModelAttachTransformPtr(item.model, KdtBodyGetTransformPtr(body));
        LokcModelSetVelocityPtrs(item.model, KdtBodyGetLinearVelocityPtr(body), KdtBodyGetAngularVelocityPtr(body));
        LokcModelSetUserData(item.model, body);
        items_.push_back(item);
        indexOf_[body] = static_cast<int>(bodies_.size());
        bodies_.push_back(body);
        LokcSpaceInsertModel(space_, item.model);
    }

    void clearContacts()
    {
        for (LokdContactID c : contacts_)
            KdtContactDestroy(c);
        contacts_.clear();
        depths_.clear();
    }

    void walk(LokcModelPairContainer *container)
    {
        int n = 0;
        LokcModelPair **pairs = LokcModelPairContainerGetGoodbyes(container, &n);
        for (int k = 0; k < n; ++k) {
            LokcGoodbye(pairs[k]);
            if (!open_.erase(keyOf(pairs[k]->model1, pairs[k]->model2)))
                ++strayGoodbyes_;
        }
        pairs = LokcModelPairContainerGetHellos(container, &n);
        for (int k = 0; k < n; ++k) {
            LokcHello(pairs[k]);
            open_.insert(keyOf(pairs[k]->model1, pairs[k]->model2));
            ++hellos_;
            intersect(pairs[k]);
        }
        pairs = LokcModelPairContainerGetStays(container, &n);
        for (int k = 0; k < n; ++k)
            intersect(pairs[k]);
    }

    void intersect(LokcModelPair *pair)
    {
        LokcIntersectResult result = {};
        result.contacts = buffer_;
        result.contactMaxCount = kBuffer;
        LokcIntersect(pair, &result);
        if (!result.touch)
            return;
        LokdBody *b1 = static_cast<LokdBody *>(pair->model1->mUserData);
        LokdBody *b2 = static_cast<LokdBody *>(pair->model2->mUserData);
        if (!b1 && !b2)
            return;
        // The normal row pushes body 0 along the normal: a bin model first
        // swaps its place with the body and the normal turns round.
        const double sign = b1 ? 1 : -1;
        if (!b1)
            std::swap(b1, b2);
        for (int i = 0; i < result.contactCount; ++i) {
            const LokcContact &cc = buffer_[i];
            LokdContactID c = KdtContactCreate(world_);
            if (!c)
                return;
            LokdContactSetBodies(c, b1, b2);
            LokdContactSetNormal(c, sign * cc.normal.x, sign * cc.normal.y, sign * cc.normal.z);
            LokdContactSetPosition(c, cc.position.x, cc.position.y, cc.position.z);
            LokdContactSetPenetration(c, -cc.separation);
            LokdContactSetParams(c, &material_, "settling");
            KdtConstraintEnable(c);
            contacts_.push_back(c);
            deepestNow_ = std::max(deepestNow_, -cc.separation);
            depths_.push_back({-cc.separation, indexOf_.at(b1), b2 ? indexOf_.at(b2) : -1});
        }
    }

public:
    // A contact of the last step: its depth (m) and its bodies (indices as
    // body() takes them; -1 for the bin).
    struct ContactDepth {
        double depth;
        int body1, body2;
    };
    const std::vector<ContactDepth> &contactDepths() const { return depths_; }

    // The deepest penetration since the last call (m).
    double takeDeepest()
    {
        const double d = deepestNow_;
        deepestNow_ = 0;
        return d;
    }

private:
    static const int kBuffer = 16;
    int side_;
    double inner_, height_;
    LokdWorld *world_;
    LokcSpace space_;
    LokcModelPairContainer *container_;
    LokdContactMaterial material_;
    std::vector<Item> items_;
    std::vector<LokdBody *> bodies_;
    std::vector<LokdContactID> contacts_;
    std::vector<ContactDepth> depths_;
    std::map<const LokdBody *, int> indexOf_;
    std::set<Key> open_;
    LokcContact buffer_[kBuffer];
    long hellos_ = 0, strayGoodbyes_ = 0;
    double deepestNow_ = 0;
    bool removed_ = false;
    Timing timing_;
};

} // namespace collisiontest

#endif
