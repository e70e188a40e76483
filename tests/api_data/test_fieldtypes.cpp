/*
 * Tests the data-field type registry and how field values convert between types. Types ties each
 * enum number to a C++ type_info and a display name, and can produce a field either from a number
 * or from a type_info; the tests check the round trips and which numbers produce no field. A
 * fixture installs part-name and part-entity functions so that pointer fields can turn into names
 * and entities, and tables of cases trace each field through toInteger, toReal, toBoolean and
 * toString. MessageCapture collects warnings; most tests expect none, and the last expects two,
 * but only in a debug build.
 */
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

#include "api/data/zkfield.h"
#include "api/data/zkfieldtypes.h"
#include "api/data/zkpointeeaccess.h"
#include "api/data/zkpredeclaredfield.h"
#include "api_foundation/messagecapture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_fieldtypes {

namespace {

using Zk::ZkColor;
using Zk::ZkEntity;
using Zk::ZkID;
using Zk::ZkNode;
using Zk::ZkPart;
using Zk::ZkTransform;
using Zk::ZkVector3;
using Zk::ZkData::Container;
using Zk::ZkData::Field;
using Zk::ZkData::FieldBase;
using Zk::ZkData::PredeclaredField;
using Zk::ZkData::Types;

// Short name for the enum, so that Type(n) can turn any integer into it, including numbers outside
// the registry such as 22 and -1.
typedef Types::DataTypeEnum Type;

// T is deduced from the argument, so holding(-7) gives a Field<int> and holding(1L << 40) a
// Field<long>. The field has no parent, so the returned unique_ptr is its only owner.
template <typename T>
std::unique_ptr<FieldBase> holding(const T &value, const char *id = "f")
{
    return std::unique_ptr<FieldBase>(new Field<T>(value, id, nullptr));
}

TEST(FieldTypesTest, DisplayNamesKeepTheirSpelling)
{
    // Entry n is the expected name for number n, checked character for character. The loop runs up
    // to kDataTypeCount inclusive, so the table needs kDataTypeCount + 1 entries.
    const char *const names[] = {
        "unkown data type",       "integer (int)",       "boolean",
        "ZkReal",                 "ZkVector3",           "ZkColor",
        "string",                 "ZkTransform",         "integer (unsigned int)",
        "integer (long int)",     "integer (unsinged long int)", "integer (short int)",
        "integer (unsigned short int)", "ZkConstraint pointer", "ZkPart pointer",
        "ZkEntity pointer",       "ZkCable pointer",     "ZkAssembly pointer",
        "ZkFileGraphicAsset pointer", "ZkNode",          "invalid data type",
        "invalid data type",
    };
    for (int n = 0; n <= Types::kDataTypeCount; ++n)
        EXPECT_STREQ(Types::nameFor(Type(n)), names[n]) << n;
    // Past the table, and below zero, nameFor gives a null pointer rather than a name.
    EXPECT_EQ(Types::nameFor(Type(22)), nullptr);
    EXPECT_EQ(Types::nameFor(Type(-1)), nullptr);
}

TEST(FieldTypesTest, ProducedFieldsAreDeletableDefaultChildrenOfTheirContainer)
{
    // Lives for the whole test so that the check at the end covers every produce call, including
    // the ones that give null.
    MessageCapture messages;
    {
        // Kept in an inner scope so that its destructor runs at the closing brace and must delete
        // the two fields produced into it.
        Container parent("parent", nullptr);
        // Producing with a parent makes the new field that container's child.
        FieldBase *text = Types::produce(Types::kString, "s", &parent);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(dynamic_cast<Field<std::string> *>(text), nullptr);
        EXPECT_TRUE(text->isDeletable());
        EXPECT_EQ(text->getParent(), &parent);
        ASSERT_EQ(parent.getChildren().size(), 1u);
        EXPECT_EQ(parent.getChildren()[0], text);
        // An empty string field writes out as a lone line break.
        EXPECT_EQ(text->writeToString(), "\n");
        // The full ID joins the parent's ID and the field's ID with a dot.
        EXPECT_STREQ(text->getFullID().c_str(), "parent.s");
        // Producing by type_info works like producing by number, and a new colour field starts as
        // white (1, 1, 1, 1).
        FieldBase *colour = Types::produce(typeid(ZkColor), "c", &parent);
        ASSERT_NE(colour, nullptr);
        EXPECT_EQ(colour->toColor(), ZkColor(1, 1, 1, 1));
    }   // the container deletes both (the sanitizers would see a leak or a double delete)

    // Every registered number produces its own type, and the two maps agree.
    const Type registered[] = {Types::kInteger, Types::kUnsignedInteger, Types::kLongInteger,
                               Types::kUnsignedLongInteger, Types::kShortInteger,
                               Types::kUnsignedShortInteger, Types::kBoolean, Types::kReal,
                               Types::kVector3, Types::kColor, Types::kTransform, Types::kString,
                               Types::kConstraintPointer, Types::kPartPointer, Types::kEntityPointer,
                               Types::kCablePointer, Types::kAssemblyPointer};
    for (Type n : registered) {
        // With no parent, the unique_ptr owns the produced field and deletes it at the end of each
        // pass.
        std::unique_ptr<FieldBase> byNumber(Types::produce(n, "x", nullptr));
        ASSERT_NE(byNumber, nullptr) << n;
        EXPECT_EQ(byNumber->getType(), n);
        // Number to type_info and back gives the number again, for each registered type.
        EXPECT_EQ(Types::mapType(Types::mapType(n)), n);
        std::unique_ptr<FieldBase> byType(Types::produce(Types::mapType(n), "x", nullptr));
        ASSERT_NE(byType, nullptr) << n;
        EXPECT_EQ(byType->getType(), n);
    }
    // A type_info from mapType compares equal to typeid of the C++ type itself.
    EXPECT_TRUE(Types::mapType(Types::kLongInteger) == typeid(long));
    EXPECT_TRUE(Types::mapType(Types::kPartPointer) == typeid(ZkPart *));

    // Nodes, the graphic asset pointer and the numbers without a value type
    // are not produced.
    for (int n : {0, 18, 19, 20, 21, 22, -1})
        EXPECT_EQ(Types::produce(Type(n), "x", nullptr), nullptr) << n;
    // ZkNode has a number of its own, yet its type_info produces no field. float has no entry in
    // the registry.
    EXPECT_EQ(Types::produce(typeid(ZkNode), "x", nullptr), nullptr);
    EXPECT_EQ(Types::produce(typeid(float), "x", nullptr), nullptr);
    EXPECT_TRUE(messages.warnings.empty());
}

TEST(FieldTypesTest, MapTypeOfWhatIsNotRegistered)
{
    // Only registered C++ types map to a number. ZkNode is not one of them, although kNode exists.
    EXPECT_EQ(Types::mapType(typeid(int)), Types::kInteger);
    EXPECT_EQ(Types::mapType(typeid(ZkNode)), Types::kUnknownDataType);
    EXPECT_EQ(Types::mapType(typeid(float)), Types::kUnknownDataType);
    // kNode, 0 and any number outside the table all map to one shared marker type_info. It differs
    // from typeid(ZkNode) and maps back to unknown.
    const std::type_info &marker = Types::mapType(Types::kNode);
    EXPECT_TRUE(marker == Types::mapType(Type(0)));
    EXPECT_TRUE(marker == Types::mapType(Type(-1)));
    EXPECT_TRUE(marker == Types::mapType(Type(99)));
    EXPECT_FALSE(marker == typeid(ZkNode));
    EXPECT_EQ(Types::mapType(marker), Types::kUnknownDataType);
}

// Pointees are only ever compared: these addresses stand for objects.
char gPartObject;
// Two separate chars give two distinct addresses. The casts below only label those addresses, and
// the tests never read through them.
char gEntityObject;
ZkPart *const kWheel = reinterpret_cast<ZkPart *>(&gPartObject);
ZkEntity *const kWheelAsEntity = reinterpret_cast<ZkEntity *>(&gEntityObject);

// Only kWheel has a name. Any other part, including null, gets "?".
std::string nameOfPart(ZkPart *part) { return part == kWheel ? "wheel" : "?"; }
// Only kWheel has an entity. Any other part gets null.
ZkEntity *entityOfPart(ZkPart *part) { return part == kWheel ? kWheelAsEntity : nullptr; }

// Installs the part module's functions for the length of a test, as the
// part's module does when it is built.
struct ConversionTest : ::testing::Test {
    void SetUp() override
    {
        // The previous functions are kept so that TearDown can put them back.
        previousName = Zk::ZkData::setPointeeNameFunction(&nameOfPart);
        previousEntity = Zk::ZkData::setPartEntityFunction(&entityOfPart);
    }
    void TearDown() override
    {
        // Restored in every case, so that tests outside this fixture see the functions they had
        // before.
        Zk::ZkData::setPointeeNameFunction(previousName);
        Zk::ZkData::setPartEntityFunction(previousEntity);
    }
    Zk::ZkData::PartNameFunction previousName = nullptr;
    Zk::ZkData::PartEntityFunction previousEntity = nullptr;
    // Declared as a member, so it captures warnings from SetUp until the fixture is destroyed.
    MessageCapture messages;
};

// One field together with the four results expected from converting it.
struct IntegerCase {
    // Label that SCOPED_TRACE attaches to any failure for this case.
    const char *what;
    std::unique_ptr<FieldBase> field;
    int integer;
    double real;
    bool boolean;
    std::string text;
};

TEST_F(ConversionTest, NumbersAndTextConvertToEachOther)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Worked readings: -2.7 truncates toward zero to -2, and a double prints with six significant
    // digits, so 1234567 gives "1.23457e+06". 1e-15 reads as false while 1e-14 reads as true. An
    // unsigned int keeps its bits, so 4294967295 gives -1, whereas a double out of range clamps.
    // Text gives the number it starts with (" 42abc" → 42, "2.5e3x" → 2 as an integer but 2500 as
    // a real), reads as true only for "1", and gives integer 0 when the number is beyond int
    // ("2147483648").
    IntegerCase cases[] = {
        {"int", holding(-7), -7, -7.0, true, "-7"},
        {"double -2.7", holding(-2.7), -2, -2.7, true, "-2.7"},
        {"double 1234567", holding(1234567.0), 1234567, 1234567.0, true, "1.23457e+06"},
        {"double 1e-15", holding(1e-15), 0, 1e-15, false, "1e-15"},
        {"double 1e-14", holding(1e-14), 0, 1e-14, true, "1e-14"},
        {"double -1e-14", holding(-1e-14), 0, -1e-14, true, "-1e-14"},
        {"double near the top", holding(2147483647.9), INT_MAX, 2147483647.9, true, "2.14748e+09"},
        // Outside the int range a double clamps; NaN gives 0.
        {"double above int", holding(1e10), INT_MAX, 1e10, true, "1e+10"},
        {"double below int", holding(-1e10), INT_MIN, -1e10, true, "-1e+10"},
        {"double -2147483648.5", holding(-2147483648.5), INT_MIN, -2147483648.5, true, "-2.14748e+09"},
        {"unsigned int max", holding(4294967295u), -1, 4294967295.0, true, "4294967295"},
        {"unsigned int 2^31", holding(2147483648u), INT_MIN, 2147483648.0, true, "2147483648"},
        // long and unsigned long are 64-bit: an int gets their low 32 bits.
        {"long 2^40 + 5", holding((1L << 40) + 5), 5, 1099511627781.0, true, "1099511627781"},
        {"long -1", holding(-1L), -1, -1.0, true, "-1"},
        {"unsigned long 2^32", holding(1UL << 32), 0, 4294967296.0, true, "4294967296"},
        {"short", holding(short(-5)), -5, -5.0, true, "-5"},
        {"unsigned short", holding((unsigned short)65535), 65535, 65535.0, true, "65535"},
        {"bool", holding(true), 1, 1.0, true, "true"},
        {"false", holding(false), 0, 0.0, false, "false"},
        {"text  42abc", holding(std::string(" 42abc")), 42, 42.0, false, " 42abc"},
        {"text 1", holding(std::string("1")), 1, 1.0, true, "1"},
        {"text 2.5e3x", holding(std::string("2.5e3x")), 2, 2500.0, false, "2.5e3x"},
        {"text true", holding(std::string("true")), 0, 0.0, false, "true"},
        {"text beyond int", holding(std::string("2147483648")), 0, 2147483648.0, false, "2147483648"},
        {"text over lines", holding(std::string("\n 3\n")), 3, 3.0, false, "\n 3\n"},
    };
    for (IntegerCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.field->toInteger(), c.integer);
        EXPECT_EQ(c.field->toReal(), c.real);
        EXPECT_EQ(c.field->toBoolean(), c.boolean);
        EXPECT_EQ(c.field->toString(), c.text);
    }
    // NaN gives integer 0 but reads as true, unlike 1e-15, which reads as false.
    EXPECT_EQ(holding(nan)->toInteger(), 0);
    EXPECT_TRUE(holding(nan)->toBoolean());
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(ConversionTest, CompositeValuesConvertOnlyToThemselvesAndText)
{
    // The sixteen numbers print back in the order they are given here (see the toString check
    // below).
    const ZkTransform turned(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1);
    auto vector = holding(ZkVector3(0.1, 2, 3));
    auto colour = holding(ZkColor(0.5f, 0.25f, 1, 1));
    auto transform = holding(turned);
    EXPECT_EQ(vector->toVector3(), ZkVector3(0.1, 2, 3));
    EXPECT_EQ(colour->toColor(), ZkColor(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(transform->toTransform(), turned);
    // Unlike a scalar double, a vector prints with enough digits to give 0.1 back exactly, so 0.1
    // comes out as 0.10000000000000001.
    EXPECT_EQ(vector->toString(), "0.10000000000000001 2 3");
    EXPECT_EQ(colour->toString(), "0.5 0.25 1 1");
    EXPECT_EQ(transform->toString(), "0 1 0 0 -1 0 0 0 0 0 1 0 4 5 6 1");
    EXPECT_TRUE(messages.warnings.empty());

    // From any other type: the fallbacks.
    auto integer = holding(3, "i");
    // Fallbacks from any other type: a zero vector, white, and the identity transform.
    EXPECT_EQ(integer->toVector3(), ZkVector3(0, 0, 0));
    EXPECT_EQ(integer->toColor(), ZkColor(1, 1, 1, 1));
    // A tolerance of 0.0 demands an exact identity, and the next line checks the last diagonal
    // entry on its own.
    EXPECT_TRUE(integer->toTransform().isIdentity(0.0));
    EXPECT_EQ(integer->toTransform()[3][3], 1.0);
    // In the other direction, composite values give 0, 0.0 and false.
    EXPECT_EQ(vector->toInteger(), 0);
    EXPECT_EQ(colour->toReal(), 0.0);
    EXPECT_FALSE(transform->toBoolean());
}

TEST_F(ConversionTest, PointersAndNodesConvertToThemselvesTruthAndNames)
{
    auto part = holding(kWheel);
    auto noPart = holding<ZkPart *>(nullptr);
    auto entity = holding(kWheelAsEntity);
    EXPECT_EQ(part->toPart(), kWheel);
    // A part reaches its entity only through the function installed in SetUp.
    EXPECT_EQ(part->toEntity(), kWheelAsEntity);   // a part is an entity
    EXPECT_EQ(entity->toEntity(), kWheelAsEntity);
    EXPECT_EQ(entity->toPart(), nullptr);   // an entity need not be a part
    EXPECT_EQ(noPart->toEntity(), nullptr);
    EXPECT_TRUE(part->toBoolean());
    EXPECT_FALSE(noPart->toBoolean());
    EXPECT_EQ(part->toString(), "wheel");
    EXPECT_EQ(noPart->toString(), "");
    // Only a part-name function is installed, so an entity has no name.
    EXPECT_EQ(entity->toString(), "");   // no entity module has installed its name function
    // A pointer does not convert to a number.
    EXPECT_EQ(part->toInteger(), 0);
    EXPECT_EQ(holding<Zk::ZkConstraint *>(nullptr)->toConstraint(), nullptr);

    // Removing the entity function cuts the path from part to entity.
    Zk::ZkData::setPartEntityFunction(nullptr);
    EXPECT_EQ(part->toEntity(), nullptr);   // until the part module is there
    // Drops any warnings left by the conversions above, so that the count further down starts from
    // zero.
    messages.warnings.clear();

    int hostNode = 0;
    // The address of a local int serves as the node's handle, and is only compared.
    auto node = holding(ZkNode(&hostNode));
    auto none = holding(ZkNode::NONE);
    EXPECT_EQ(node->toNode(), ZkNode(&hostNode));
    EXPECT_TRUE(node->toBoolean());
    EXPECT_FALSE(none->toBoolean());
    EXPECT_EQ(none->toString(), "");
    EXPECT_TRUE(messages.warnings.empty());
    // A node with a handle but no name interface answers with a placeholder and leaves exactly one
    // warning.
    EXPECT_EQ(node->toString(), "NoAccessToName");   // the default node interface answers
    EXPECT_EQ(messages.warnings.size(), 1u);
    // An integer field gives the empty node.
    EXPECT_EQ(holding(3)->toNode(), ZkNode::NONE);
}

TEST_F(ConversionTest, PredeclaredFieldConvertsTheValueItWraps)
{
    PredeclaredField predeclared("p", nullptr);
    // A predeclared field has no type until a value is copied into it, so it reads as 0.0. Any
    // warning that read leaves is cleared on the next line.
    EXPECT_EQ(predeclared.toReal(), 0.0);   // no type yet
    messages.warnings.clear();
    Field<double> source(2.5, "s", nullptr);
    // Copying gives the predeclared field the double's type and value.
    ASSERT_TRUE(predeclared.copyValue(source));
    EXPECT_EQ(predeclared.toReal(), 2.5);
    // The wrapped 2.5 truncates to 2, just as a plain double would.
    EXPECT_EQ(predeclared.toInteger(), 2);
    EXPECT_EQ(predeclared.toString(), "2.5");

    // A typed field reads the wrapped value too.
    Field<double> sink("d", nullptr);
    // The sink starts at 0.0, so it differs from the wrapped 2.5.
    EXPECT_FALSE(sink.isEqual(predeclared));
    // A typed field copies from, and compares against, the value the predeclared field wraps, not
    // the wrapper itself.
    EXPECT_TRUE(sink.copyValue(predeclared));
    EXPECT_EQ(sink.getValue(), 2.5);
    EXPECT_TRUE(sink.isEqual(predeclared));
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(ConversionTest, TheDebugConfigurationReportsAConversionItDoesNotTake)
{
    // A vector has no integer reading, so this conversion gives 0 and is reported.
    auto vector = holding(ZkVector3(1, 2, 3), "v");
    EXPECT_EQ(vector->toInteger(), 0);
    holding(std::string("abc"))->toInteger();   // unreadable text: no message
    // A bare container has no value type, so it reads as the empty string and is reported under
    // the unknown-type name.
    Container box("box", nullptr);
    EXPECT_EQ(box.toString(), "");
    // Warnings appear only in a debug build. Each one names the field's ID in brackets and uses
    // the display names from nameFor for both types.
    if (kDebugBuild) {
        ASSERT_EQ(messages.warnings.size(), 2u);
        EXPECT_EQ(messages.warnings[0], "ZkData::FieldBase: Invalid conversion of field [v] from ZkVector3 to integer (int)\n");
        EXPECT_EQ(messages.warnings[1], "ZkData::FieldBase: Invalid conversion of field [box] from unkown data type to string\n");
    } else {
        EXPECT_TRUE(messages.warnings.empty());
    }
}

} // namespace

} // namespace test_fieldtypes
