#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtworld.h"
#include "kdtkor/src/kdtkorbody.h"
#include "test_body_support.h"

// The partitioner walks every enabled constraint and body each step and pays
// one cache miss per record line it touches; the fields it reads and writes
// are kept together at one place of each record. So are a contact's fields
// that packing, unpacking and the collision response read and write (the
// contacts are written on the collision's threads and packed on others, so
// each line is a transfer). These tests count the 64-byte lines those fields
// span wherever the pool puts the record.
namespace test_record_lines {

namespace {

const size_t kLine = 64;

struct Field {
    const char *name;
    size_t offset;
    size_t size;
};

// Distinct lines touched by the fields of a record that starts `start` bytes
// into a line.
int linesTouched(const std::vector<Field> &fields, size_t start)
{
    std::vector<size_t> lines;
    for (const Field &f : fields)
        for (size_t line = (start + f.offset) / kLine; line <= (start + f.offset + f.size - 1) / kLine; ++line) {
            bool seen = false;
            for (size_t l : lines)
                seen |= l == line;
            if (!seen)
                lines.push_back(line);
        }
    return static_cast<int>(lines.size());
}

#define FIELD(type, member) Field{#member, offsetof(type, member), sizeof(type::member)}

// What the walk, the first loop and the clean-up read or write of a
// constraint with `slots` body slots in use.
std::vector<Field> constraintFields(int slots)
{
    std::vector<Field> f = {
        FIELD(LokdBaseConstraint, partitionData), FIELD(LokdBaseConstraint, visited),
        FIELD(LokdBaseConstraint, singleBody),    FIELD(LokdBaseConstraint, weak),
        FIELD(LokdBaseConstraint, bclH.bodyCount), FIELD(LokdBaseConstraint, bclH.gflag),
    };
    for (int s = 0; s < slots; ++s) {
        f.push_back({"body", offsetof(LokdBaseConstraint, body) + s * sizeof(LokdBody *), sizeof(LokdBody *)});
        f.push_back({"solverBody", offsetof(LokdBaseConstraint, bclH.solverBody) + s * sizeof(KdtKorBody *),
                     sizeof(KdtKorBody *)});
    }
    return f;
}

std::vector<Field> bodyFields()
{
    return {
        FIELD(LokdBody, korBody.partition_index), FIELD(LokdBody, korBody.solverGroup),
        FIELD(LokdBody, partition),               FIELD(LokdBody, flag),
        FIELD(LokdBody, enabledTime),             FIELD(LokdBody, stateFlags),
        FIELD(LokdBody, constraints),             FIELD(LokdBody, enabledNext),
        FIELD(LokdBody, node_data),
    };
}

// The first `count` entries of an array member.
#define ENTRIES(type, member, count) \
    Field{#member, offsetof(type, member), (count) * sizeof(type::member[0])}

// A contact of two slots with `rows` rows (3 with box friction on both
// tangents, at most 6; 1 without friction, whose builder reads the
// material's models and normal-row values but neither the friction values
// nor the direction, slip and state): what each phase reads or writes of its
// record.
std::vector<Field> contactPacking(int rows)
{
    std::vector<Field> fields = {
        FIELD(LokdContact, header.rowBuilder),
        FIELD(LokdContact, header.bclH.bodyCount),
        FIELD(LokdContact, header.bclH.gflag),
        FIELD(LokdContact, header.bclH.typeId),
        FIELD(LokdContact, header.bclH.maxRows),
        ENTRIES(LokdContact, header.bclH.solverBody, 2),
        ENTRIES(LokdContact, header.bclH.comFrame, 2),
        ENTRIES(LokdContact, header.bclH.bodyVelocity, 2),
        ENTRIES(LokdContact, header.bclH.rowRelaxed, rows),
        FIELD(LokdContact, header.bclH.rowFlags), // cleared whole by the build
        FIELD(LokdContact, position),
        FIELD(LokdContact, normal),
        FIELD(LokdContact, penetration),
        FIELD(LokdContact, surface),
    };
    if (rows == 1) {
        fields.insert(fields.end(), {
            FIELD(LokdContact, material.values.options),
            FIELD(LokdContact, material.values.restitution),
            FIELD(LokdContact, material.values.restitutionThreshold),
            FIELD(LokdContact, material.values.compliance),
            FIELD(LokdContact, material.values.damping),
            FIELD(LokdContact, material.values.maxAdhesiveForce),
            FIELD(LokdContact, material.values.frictionModel),
        });
        return fields;
    }
    fields.insert(fields.end(), {
        FIELD(LokdContact, direction),
        FIELD(LokdContact, slipDisplacement),
        FIELD(LokdContact, state),
        FIELD(LokdContact, material),
    });
    return fields;
}

std::vector<Field> contactUnpacking(int rows)
{
    return {
        FIELD(LokdContact, header.weak),
        FIELD(LokdContact, header.bclH.bodyCount),
        ENTRIES(LokdContact, header.bclH.solverBody, 2),
        FIELD(LokdContact, header.bclH.proportionalFriction),
        ENTRIES(LokdContact, header.bclH.rowFlags, rows),
        ENTRIES(LokdContact, header.bclH.rowForce, rows + 1),
        ENTRIES(LokdContact, header.bclH.rowError, rows),
        ENTRIES(LokdContact, header.force, 2),
        ENTRIES(LokdContact, header.torque, 2),
    };
}

// The collision response: the bodies, type and enabled link it checks, the
// last results it matches on, and every field of the contact's own data.
std::vector<Field> contactResponse()
{
    return {
        ENTRIES(LokdContact, header.body, 2),
        FIELD(LokdContact, header.weak),
        FIELD(LokdContact, header.bclH.typeId),
        FIELD(LokdContact, header.prev),
        ENTRIES(LokdContact, header.bclH.rowFlags, 6),
        ENTRIES(LokdContact, header.bclH.rowForce, 1),
        Field{"own data", sizeof(LokdBaseConstraint), sizeof(LokdContact) - sizeof(LokdBaseConstraint)},
    };
}

std::vector<Field> joined(std::vector<std::vector<Field>> parts)
{
    std::vector<Field> all;
    for (const std::vector<Field> &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

// Lines of a contact record each phase touches, for a record starting on a
// line (the world's pools) and at any 8-byte start (a host's pool, which
// the layout does not aim at). With the fields where they were before, a
// line-aligned contact took 14 lines to pack (10 without friction), 10 to
// unpack, 13 in the response and 22 in all.
TEST(RecordLines, ContactPhasesOnFewLines)
{
    struct Case {
        const char *phase;
        std::vector<Field> fields;
        int alignedMost;
        int anyMost;
    };
    const Case cases[] = {
        {"packing, frictionless", contactPacking(1), 8, 10},
        {"packing, 3 rows", contactPacking(3), 12, 14},
        {"packing, 6 rows", contactPacking(6), 13, 14},
        {"unpacking, 3 rows", contactUnpacking(3), 7, 12},
        {"unpacking, 6 rows", contactUnpacking(6), 7, 13},
        {"response", contactResponse(), 12, 15},
        {"all, 3 rows", joined({contactPacking(3), contactUnpacking(3), contactResponse(), constraintFields(2)}), 17, 24},
    };
    for (const Case &c : cases) {
        EXPECT_LE(linesTouched(c.fields, 0), c.alignedMost) << c.phase;
        for (size_t start = 0; start < kLine; start += 8)
            EXPECT_LE(linesTouched(c.fields, start), c.anyMost) << c.phase << ", start " << start;
    }
    // The contact's own data follows the generic record (the type data of
    // every constraint does), and the packing reads its start first.
    EXPECT_EQ(offsetof(LokdContact, position), sizeof(LokdBaseConstraint));
}

// The world's constraint pools start records on a line; a pool of a host's
// own may align them to 8 bytes only, so every such start is tried too.
// Before the fields were gathered a contact touched five lines.
TEST(RecordLines, ConstraintPartitionerFieldsOnTwoOrThreeLines)
{
    struct Case {
        int slots;
        int alignedMost; // record starting on a line
        int anyMost;     // any 8-byte aligned start
    };
    const Case cases[] = {{2, 2, 3}, {4, 3, 3}, {6, 3, 4}};
    for (const Case &c : cases) {
        const std::vector<Field> fields = constraintFields(c.slots);
        EXPECT_LE(linesTouched(fields, 0), c.alignedMost) << c.slots << " slots";
        for (size_t start = 0; start < kLine; start += 8)
            EXPECT_LE(linesTouched(fields, start), c.anyMost) << c.slots << " slots, start " << start;
    }
    // The step's row count and packing read the row builder, type and row
    // bound of every constraint: on the lines the partitioner brought in.
    for (const Field &f : {FIELD(LokdBaseConstraint, rowBuilder), FIELD(LokdBaseConstraint, bclH.typeId),
                           FIELD(LokdBaseConstraint, bclH.maxRows)})
        EXPECT_LE(f.offset + f.size, 2 * kLine) << f.name;
}

// The body pool aligns records to 16 bytes.
TEST(RecordLines, BodyPartitionerFieldsOnTwoLines)
{
    const std::vector<Field> fields = bodyFields();
    for (size_t start = 0; start < kLine; start += 16)
        EXPECT_LE(linesTouched(fields, start), 2) << "start " << start;
    EXPECT_EQ(offsetof(LokdBody, transform), 0u) << "the body's transform stays its first field";
}

// The world's constraint pool starts every record on a line, in its first
// block and in the blocks it grows (a world for 4 constraints given 20).
class RecordLinesWorld : public kdttest::WorldTest {};

TEST_F(RecordLinesWorld, ConstraintRecordsStartOnALine)
{
    std::vector<LokdConstraintID> made;
    for (int i = 0; i < 20; ++i) {
        LokdConstraintID c = ConstraintCreateInWorld(world);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % kLokdConstraintRecordAlignment, 0u) << i;
        made.push_back(c);
    }
    for (LokdConstraintID c : made)
        KdtConstraintDestroy(c);
}

#undef ENTRIES
#undef FIELD

} // namespace test_record_lines
