// The universe's text dump: assemblies, sensors and parts with their state,
// constraints with their attachments and coordinates, the solver groups in
// use, the default auto-sleep parameters and the material table.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkgeometry.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/constraints/zkconstraint.h"
#include "api/constraints/zkdifferential.h"
#include "api/constraints/zkgearratio.h"
#include "api/foundation/zkeulerangles.h"
#include "api/recording/dumpfilehelper.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkbasereference.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkgatherallconstraints.h"
#include "api/simulation/zknamepathinterface.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zksolverparameters.h"
#include "api/simulation/zkuniverse.h"
#include "kcd/src/frame/kcdcompositemodel.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kdt/src/kdtdifferentialjoint.h"
#include "kdt/src/kdtgearratio.h"

namespace Zk {

namespace {

// printf to the dump file; nothing when the file could not be opened (the
// dump file helper warned then).
void out(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The variable arguments are read once by vfprintf between va_start and va_end, so the list is
// never reused after the call.
void out(FILE *file, const char *format, ...)
{
    if (!file)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}

// Euclidean length of a 3-vector, used for the speed and acceleration magnitudes of a part; for
// example {3, 4, 0} gives 5.
ZkReal universeDumpLength(const ZkReal v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Tallies that describeSensor and describeConstraint fill in and printContent prints at the end,
// both to the console and to the file.
struct Counts {
    int dynamicParts = 0;
    int frozenParts = 0;
    int asleepParts = 0;
    int enabledConstraints = 0;
};

// An ordered set of solver group ids, so duplicates collapse and printGroups walks the ids in
// ascending order.
typedef std::set<int> GroupSet;

// The reference path of an object of the universe, relative to it. In a
// tree each object has one place, so the chain of its parents up to the
// universe is the chain that the tree walk from the universe finds; climbing
// it costs the object's depth where the walk costs the whole tree, which
// made the dump quadratic in the number of parts. An object whose parents do
// not lead to the universe is looked up by the walk.
std::string pathBelow(ZkBase *object, ZkUniverse *universe)
{
    // The chain holds the object first, then each parent in turn, with the universe itself left
    // out.
    ZkArray<ZkBase *> chain;
    ZkBase *current = object;
    while (current && current != universe) {
        chain.push_back(current);
        current = ZkNamePathBaseInterface::find(current).getParent(current);
    }
    // An empty chain means the object is null or is the universe itself; both cases go to the tree
    // walk below, as does a chain that ends at null before reaching the universe.
    if (current == universe && !chain.empty())
        return ZkBaseReference(chain).getPath();
    return ZkBaseReference(object, universe, false).getPath();
}

// The children of a composite collision geometry are the user data of its
// model's elements, in element order; any other geometry has none.
bool compositeChildren(const ZkCollisionGeometry *cg, ZkArray<ZkCollisionGeometry *> &children)
{
    // Children are appended to the given array, which is not cleared. An element with no model
    // adds a null child, which describeGeometry skips through its own null test.
    LokcModel *model = cg->getLokcModel();
    if (!model || !LokcModelIsComposite(model))
        return false;
    const int count = LokcCompositeModelGetElementCount(model);
    for (int i = 0; i < count; ++i) {
        LokcModel *element = LokcCompositeModelGetElement(model, i);
        children.push_back(element ? static_cast<ZkCollisionGeometry *>(LokcModelGetUserData(element)) : nullptr);
    }
    return true;
}

// A composite recurses with depth plus one for each child. Only its stopComposite line is indented
// by depth spaces; start lines and leaf lines keep their fixed prefix.
void describeGeometry(FILE *file, ZkCollisionGeometry *cg, int depth)
{
    if (!cg)
        return;
    ZkArray<ZkCollisionGeometry *> children;
    if (compositeChildren(cg, children)) {
        out(file, "  startComposite depth %d, %d subcg\n", depth, static_cast<int>(children.size()));
        for (ZkCollisionGeometry *child : children)
            describeGeometry(file, child, depth + 1);
        for (int i = 0; i < depth; ++i)
            out(file, " ");
        out(file, "  stopComposite depth %d\n", depth);
        return;
    }
    out(file, "   cg depth %d  ", depth);
    if (const ZkMaterial *material = cg->getMaterial())
        out(file, "%.30s (Id=%d)", material->getName(), material->getIndex());
    // rpos prints elements 12 to 14 of the relative transform array; it stays zero when the
    // geometry has no relative transform.
    ZkReal relative[3] = {0, 0, 0};
    if (const double *tm = cg->getRelativeTransformPtr()) {
        relative[0] = tm[12];
        relative[1] = tm[13];
        relative[2] = tm[14];
    }
    const ZkVector3 &position = cg->getTransform().getTranslation();
    ZkReal low[3], high[3];
    // The aabb field prints the box extents (high minus low on each axis), not its corners; for
    // example low (-1, 0, 2) and high (1, 3, 2) print 2 3 0.
    cg->getBoundingBox(low, high);
    const ZkGeometry *shape = cg->getGeometry();
    out(file, ", type=%s, rpos = %.3f %.3f %.3f, pos = %.3f %.3f %.3f, aabb = %.3f %.3f %.3f\n",
        shape ? shape->getClassName() : "", relative[0], relative[1], relative[2], position[0], position[1],
        position[2], high[0] - low[0], high[1] - low[1], high[2] - low[2]);
    // Shapes without a triangle material map end here, so the material id list is printed only
    // when there is something to list.
    if (!shape || shape->getMaterialMap().empty())
        return;
    out(file, "\n    Begin list of material ids found in the triangle index materials map:\n");
    // Distinct materials in the order they first occur in the map.
    ZkArray<const ZkMaterial *> distinct;
    // addUnique keeps the first occurrence, so each material is listed once in map order, and null
    // entries are dropped.
    for (const ZkMaterial *material : shape->getMaterialMap())
        if (material)
            distinct.addUnique(material);
    // A line break follows every tenth id; with 23 ids the breaks come after the 10th and the
    // 20th, and the closing line then begins the last row's newline.
    int printed = 0;
    for (const ZkMaterial *material : distinct) {
        out(file, "%3d ", material->getIndex());
        if (++printed % 10 == 0)
            out(file, "\n");
    }
    out(file, "\n    End triangle index map\n");
}

// Prints one sensor or part and updates counts and groups; only dynamic parts add to groups and to
// the dynamic and asleep counts.
void describeSensor(FILE *file, ZkUniverse *universe, ZkCollisionSensor *sensor, Counts &counts, GroupSet &groups)
{
    const char *name = sensor->getName();
    out(file, "Part: %s\n", pathBelow(sensor, universe).c_str());
    const ZkVector3 &p = sensor->getPosition();
    ZkEulerAngles e;
    sensor->getOrientationEulerAngles(e, ZkEulerAngles::defaultEulerOrder);
    const int control = sensor->getControl();
    // A host's sensor class may answer another entity type: only a ZkPart
    // is read as a part.
    ZkPart *part = sensor->getType() != ZkEntity::kCollisionSensorType ? dynamic_cast<ZkPart *>(sensor) : nullptr;
    // Animated and node-driven entities: a part prints only its pose, while a plain sensor also
    // prints its linear and angular velocities.
    if (control == ZkEntity::kControlAnimated || control == ZkEntity::kControlNode) {
        const char *mode = control == ZkEntity::kControlAnimated ? "animated" : "node driven";
        if (part) {
            out(file,
                "Dynamic Type : %s : %s : \n position = %.2f, %.2f, %.2f, euler = %.2f, %.2f, %.2f\n", name,
                mode, p[0], p[1], p[2], e[0], e[1], e[2]);
        } else {
            ZkReal v[3], w[3];
            sensor->getLinearVelocity(v);
            sensor->getAngularVelocity(w);
            out(file, "Sensor Type : %s : %s \n", name, mode);
            out(file, "position = %.2f, %.2f, %.2f, euler = %.2f, %.2f, %.2f\n", p[0], p[1], p[2], e[0], e[1], e[2]);
            out(file, "                     v  , w    = %.2f, %.2f, %.2f and %.2f, %.2f, %.2f\n", v[0], v[1], v[2],
                w[0], w[1], w[2]);
        }
    } else if (control == ZkEntity::kControlDynamic && part) {
        // A merged part prints only its merge relation, naming the root too when the parent is not
        // the root. It is still counted and its group still recorded below.
        if (ZkPart *parent = part->getMergeParent()) {
            ZkPart *root = part->getMergeRoot();
            if (parent == root)
                out(file, "Dynamic : %s is merged to root part %s\n", name, parent->getName());
            else
                out(file, "Dynamic : %s is merged to part %s, with root %s\n", name, parent->getName(),
                    root->getName());
        } else {
            ZkReal v[3], w[3], a[3], alpha[3];
            part->getLinearVelocity(v);
            part->getAngularVelocity(w);
            part->getLinearAcceleration(a);
            part->getAngularAcceleration(alpha);
            out(file,
                "Dynamic : %s: mass = %g in group %d \n position = %.2f, %.2f, %.2f, euler = %.2f, %.2f, %.2f\n",
                name, part->getMass(), part->getSolverGroup(), p[0], p[1], p[2], e[0], e[1], e[2]);
            out(file, "   v  , w    = %.2f, %.2f, %.2f and %.2f, %.2f, %.2f\n", v[0], v[1], v[2], w[0], w[1], w[2]);
            // Each "alive" field is cast to long so it matches the %ld format whatever the width
            // of the getter's type. The first is the part's enabled step count; the second is its
            // step threshold for auto-sleep.
            out(file,
                "   lin_speed  = %12.6f lin_acc  = %12.6f ang_speed = %12.6f ang_ acc = %12.6f          alive = "
                "%ld\n",
                universeDumpLength(v), universeDumpLength(a), universeDumpLength(w), universeDumpLength(alpha),
                static_cast<long>(part->getEnabledSteps()));
            out(file,
                "   thresholds = %12.6f            %12.6f             %12.6f            %12.6f          alive = "
                "%ld\n",
                part->getAutoSleepLinearSpeedThreshold(), part->getAutoSleepLinearAccelerationThreshold(),
                part->getAutoSleepAngularSpeedThreshold(), part->getAutoSleepAngularAccelerationThreshold(),
                static_cast<long>(part->getAutoSleepStepLiveThreshold()));
        }
        // A frozen dynamic part is left out of the dynamic count. The asleep count takes any
        // dynamic part that is not awake, frozen or not.
        if (!part->isFrozen())
            ++counts.dynamicParts;
        if (!part->isDynamicsAwake())
            ++counts.asleepParts;
        // Every dynamic part adds its group, merged ones included, so printGroups later covers
        // each group in use.
        groups.insert(part->getSolverGroup());
    }
    // The frozen count takes any frozen sensor, not only dynamic parts.
    if (sensor->isFrozen()) {
        ++counts.frozenParts;
        out(file, " is frozen\n");
    }
    // Each geometry starts at depth 0; a composite one recurses into its children.
    const int geometries = sensor->getCollisionGeometryCount();
    if (geometries > 0) {
        out(file, " %d Collision geometries:\n", geometries);
        for (int i = 0; i < geometries; ++i)
            describeGeometry(file, sensor->getCollisionGeometry(i), 0);
        out(file, "\n");
    }
    out(file, "\n");
}

// Prints one constraint's path, and for an enabled one its attachments, any gear ratios and the
// state of each coordinate. Only enabled constraints add to the count.
void describeConstraint(FILE *file, ZkUniverse *universe, ZkConstraint *constraint, Counts &counts)
{
    const char *name = constraint->getName();
    out(file, "Constraint: %s\n", pathBelow(constraint, universe).c_str());
    // A disabled constraint gets its path and this single line, and is not counted.
    if (!constraint->isEnabled()) {
        out(file, "constraint %s: is disabled\n", name);
        return;
    }
    ++counts.enabledConstraints;
    out(file, "constraint %s: attached to:\n", name);
    // The loop runs over every slot up to getMaxPartCount; a slot with no part is printed as
    // "world".
    for (int i = 0; i < constraint->getMaxPartCount(); ++i) {
        const ZkPart *part = constraint->getPart(i);
        ZkReal relative[3], absolute[3], relativeAxes[2][3], axes[2][3];
        constraint->getPartAttachmentPositionRel(i, relative);
        constraint->getPartAttachmentPosition(i, absolute);
        constraint->getPartAttachmentAxesRel(i, relativeAxes[0], relativeAxes[1]);
        constraint->getPartAttachmentAxes(i, axes[0], axes[1]);
        out(file, " %s\n", part ? part->getName() : "world");
        out(file, "  relpos %d = %.2f, %.2f, %.2f     pos = %.2f, %.2f, %.2f\n", i, relative[0], relative[1],
            relative[2], absolute[0], absolute[1], absolute[2]);
        out(file, "  relax0 = %.2f, %.2f, %.2f     ax0 = %.2f, %.2f, %.2f\n", relativeAxes[0][0], relativeAxes[0][1],
            relativeAxes[0][2], axes[0][0], axes[0][1], axes[0][2]);
        out(file, "  relax1 = %.2f, %.2f, %.2f     ax1 = %.2f, %.2f, %.2f\n", relativeAxes[1][0], relativeAxes[1][1],
            relativeAxes[1][2], axes[1][0], axes[1][1], axes[1][2]);
    }
    // The ratios are read from the joint's record.
    LokdConstraintID record = constraint->getLokConstraint();
    // The ratios are printed only when the constraint has a record. A differential prints three
    // ratios, a gear ratio prints one, and any other class prints none.
    if (record && constraint->isOfClassType(ZkDifferential::getStaticClassType()))
        out(file, "  ratios = %.2f, %.2f, %.2f\n", KdtDifferentialJointGetRatio(record, 0),
            KdtDifferentialJointGetRatio(record, 1), KdtDifferentialJointGetRatio(record, 2));
    else if (record && constraint->isOfClassType(ZkGearRatio::getStaticClassType()))
        out(file, "  ratios = %.2f \n", KdtGearRatioGetRatio(record));
    // For each coordinate, a lock takes precedence over a motor, and a coordinate with neither is
    // free. Limits get a separate line either way, and that line always carries the current
    // position.
    const int coordinates = constraint->getCoordinateCount();
    for (int i = 0; i < coordinates; ++i) {
        if (constraint->isLocked(i))
            out(file, "  Coord %d is locked at position %g with max force %g lock stiffness %g and lock damping %g\n",
                i, constraint->getLockPosition(i), constraint->getLockMaximumForce(i), constraint->getLockStiffness(i),
                constraint->getLockDamping(i));
        else if (constraint->isMotorized(i))
            out(file, "  Coord %d is motorized at velocity %g with max force %g\n", i,
                constraint->getMotorDesiredVelocity(i), constraint->getMotorMaximumForce(i));
        else
            out(file, "  Coord %d is free\n", i);
        if (constraint->getLimitsActive(i))
            out(file, "  Coord %d is limited at %g %g, curr pos = %g\n", i,
                constraint->getLimitPosition(i, ZkConstraint::kLimitLower),
                constraint->getLimitPosition(i, ZkConstraint::kLimitUpper),
                constraint->getCoordinateCurrentPosition(i));
        else
            out(file, "  Coord %d is not limited, curr pos = %g\n", i, constraint->getCoordinateCurrentPosition(i));
    }
    out(file, "\n");
}

// Explains the two-letter abbreviations used in the LC/LD/LK and AC/AD/AK lines of printGroups.
void printGroupLegend(FILE *file)
{
    out(file, "\tLC: LinearCompliance \t LD: LinearDamping \t\t LK: LinearKineticLoss\n");
    out(file, "\tAC: AngularCompliance \t AD: AngularDamping \t AK: AngularKineticLoss\n");
}

// One block per group id in ids, ascending; each group's secondary group
// joins secondaries when it is given. Ids of groups the world does not hold
// are passed over: reading them would create them.
void printGroups(FILE *file, ZkUniverse *universe, const GroupSet &ids, GroupSet *secondaries)
{
    // The cross-grouping depth is universe-wide, so every block prints the same value.
    const int crossDepth = universe->getPartitionerCrossGroupingDepth();
    for (int id : ids) {
        // Negative ids are skipped along with those at or beyond the parameter count.
        if (id < 0 || id >= universe->getSolverParametersCount())
            continue;
        const ZkSolverParameters *p = universe->getSolverParameters(id);
        if (!p)
            continue;
        // The secondary group is collected before the block is printed. Only the first call passes
        // a set, so secondaries of secondary groups are not followed.
        if (secondaries)
            secondaries->insert(p->getSecondarySolverGroup());
        const int solver = p->getConstraintSolver();
        // Solver value 0 prints Std, 1 prints Iterative, and any other value prints Keller.
        const char *word = solver == 0 ? "Std" : solver == 1 ? "Iterative" : "Keller";
        out(file,
            "Parameters for group id: %d (%s), partition part max count = %3d, cross grp depth = %3d, max coupling "
            "iterations = %3d, secondary solver group = %3d\n",
            id, word, p->getPartitionPartMaxCount(), crossDepth, p->getConstraintSolverMaxCouplingIteration(),
            p->getSecondarySolverGroup());
        out(file, "\tLC = %12.4g   LD = %12.4g   LK = %12.4g\n", p->getConstraintLinearCompliance(),
            p->getConstraintLinearDamping(), p->getConstraintLinearKineticLoss());
        out(file, "\tAC = %12.4g   AD = %12.4g   AK = %12.4g\n", p->getConstraintAngularCompliance(),
            p->getConstraintAngularDamping(), p->getConstraintAngularKineticLoss());
        out(file,
            "\tLCP Parameters: max iteration = %3d, scale box max iteration = %3d, scale box tolerance = %12.4g\n",
            p->getConstraintStdSolverMaxIteration(), p->getScaleBoxMaxIteration(), p->getScaleBoxTolerance());
        out(file, "\tIterative Constraint Solver Parameters: max iteration = %3d, solver tolerance = %12.4g\n",
            p->getConstraintIterativeSolverMaxIteration(), p->getConstraintIterativeSolverTolerance());
        out(file, "\n");
    }
}

} // namespace

// The dump order is top-level assemblies, sensors and parts, constraints, counts, global solver
// parameters, solver groups in use, secondary groups, default auto-sleep values, and finally the
// material table.
void ZkUniverse::printContent(const char *path)
{
    DumpFileHelper helper(path);
    // The file pointer may be null; out then writes nothing, but the counts still reach the
    // console.
    FILE *file = static_cast<FILE *>(helper.getFilePtr());

    out(file, "------> Top Level Assemblies <------\n\n");
    if (mRootAssembly) {
        const int count = mRootAssembly->getAssemblyCount();
        for (int i = 0; i < count; ++i) {
            // Only the root assembly's direct assemblies are listed; a null entry prints an empty
            // name.
            const ZkAssemblyBase *assembly = mRootAssembly->getAssembly(i);
            out(file, "Assembly %d name=%s\n", i, assembly ? assembly->getName() : "");
        }
    }
    out(file, "\n");

    // One visit gathers both sensors and constraints before any printing. The sensor pass then
    // fills the group set that printGroups reads.
    GatherAllConstraintsAndSensors gathered;
    visit(&gathered);
    Counts counts;
    GroupSet groups;
    for (ZkCollisionSensor *sensor : gathered.getSensors())
        describeSensor(file, this, sensor, counts, groups);
    for (ZkConstraint *constraint : gathered.getConstraints())
        describeConstraint(file, this, constraint, counts);

    // The counts go to the console too, where a host running a scene sees them.
    const char *countFormats[4] = {"\ndynamic part count = %d\n", "frozen part count = %d\n",
                                   "asleep part count = %d\n", "enabled constraint count = %d\n\n"};
    const int countValues[4] = {counts.dynamicParts, counts.frozenParts, counts.asleepParts,
                                counts.enabledConstraints};
    // The same format and value go to stdout and to the file; stdout is flushed afterwards so the
    // counts appear at once.
    for (int i = 0; i < 4; ++i) {
        std::fprintf(stdout, countFormats[i], countValues[i]);
        out(file, countFormats[i], countValues[i]);
    }
    std::fflush(stdout);

    out(file, "Global solver parameters:\n");
    out(file, "cross grp depth = %3d, max coupling iterations = %3d, secondary partition max size = %3d\n",
        getPartitionerCrossGroupingDepth(), getSolverMaxCouplingIteration(), getPartitionerMaxSecondarySize());
    out(file, "\n");

    out(file, "Solver group in use:\n");
    printGroupLegend(file);
    // Filled by the first printGroups call with the secondary groups of the groups in use, then
    // printed as its own section.
    GroupSet secondaries;
    printGroups(file, this, groups, &secondaries);
    out(file, "\n");
    out(file, "Secondary solver group in use:\n");
    printGroupLegend(file);
    printGroups(file, this, secondaries, nullptr);
    out(file, "\n");

    // These are ZkPart's class-wide defaults, not the values of any one part.
    ZkReal linearSpeed, linearAcceleration, angularSpeed, angularAcceleration;
    int steps;
    ZkPart::getDefaultAutoSleepParameters(&linearSpeed, &linearAcceleration, &angularSpeed, &angularAcceleration,
                                          &steps);
    out(file, "Default Auto-Disable Parameters:\n");
    out(file, "Lin Speed = %.4g Lin Acc = %.4g   Ang Speed = %.4g  Ang Acc = %.4g  steps = %d\n", linearSpeed,
        linearAcceleration, angularSpeed, angularAcceleration, steps);
    out(file, "\n\n");

    // The material table is given the path, not the open file, and is dumped only when a current
    // frame with a table exists.
    if (ZkFrame *frame = ZkFrame::currentInstance())
        if (ZkMaterialTable *table = frame->getMaterialTable())
            table->dump(path);
}

} // namespace Zk
