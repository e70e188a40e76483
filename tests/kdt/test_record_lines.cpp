#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtworld.h"
#include "kdtkor/src/kdtkorbody.h"
#include "test_body_support.h"

// The partitioner walks every enabled constraint and body each step and pays
// one cache miss per record line it touches; the fields it reads and writes
// are kept together at one place of each record. These tests count the
// 64-byte lines those fields span wherever the pool puts the record.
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

} // namespace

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

#undef FIELD

} // namespace test_record_lines
