/*
 * Tests how a Field<T> notifies, how it is written to and read from one line of text, how it is
 * copied and cloned, and which visit operation its accept picks. A field is built from a value, an
 * identifier and a parent container; callbacks attached through connect run on assignment and are
 * switched through DelegateConnection handles. readFromString takes its text by reference and
 * consumes the line it reads, so each read needs its text refilled. The MessageCapture in each
 * fixture collects the warnings the fields print, and the tests expect either none or exactly the
 * ones named.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "api/data/zkfield.h"
#include "api/data/zkfieldtypes.h"
#include "api_foundation/messagecapture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_field {

namespace {

using Zk::ZkColor;
using Zk::ZkID;
using Zk::ZkTransform;
using Zk::ZkVector3;
using Zk::ZkData::Container;
using Zk::ZkData::DelegateConnection;
using Zk::ZkData::Field;
using Zk::ZkData::FieldBase;

// A field that notifies on every assignment, as output and parameter ports do.
template <typename T>
class ForcedField : public Field<T> {
public:
    // The flag is set in the body, after Field<T> is built. From then on every setValue notifies,
    // even one that assigns the value already held.
    ForcedField(const T &value, const ZkID &id, Container *parent) : Field<T>(value, id, parent)
    {
        this->mForceNotify = true;
    }
};

// Counts the notifications of one field and keeps the values they saw.
template <typename T>
struct Listener {
    // The callback captures this and keeps pointing here after the handle is gone, so a Listener
    // must not be copied or moved once built. Each test declares it after its field and notifies
    // nothing after it dies.
    explicit Listener(Field<T> &field)
    {
        // getValue is read inside the callback, so seen records the value after the assignment
        // that caused the notification.
        handle = field.connect([this](const Field<T> &f) { seen.push_back(f.getValue()); });
    }
    size_t count() const { return seen.size(); }
    std::vector<T> seen;
    DelegateConnection handle;
};

// Warnings the fields print land in messages.warnings, which some tests require to stay empty.
struct FieldNotificationTest : ::testing::Test {
    MessageCapture messages;
};

TEST_F(FieldNotificationTest, OnlyAChangeNotifiesUnlessTheFieldForcesIt)
{
    Field<int> plain(5, "plain", nullptr);
    ForcedField<int> forced(5, "forced", nullptr);
    Listener<int> onPlain(plain);
    Listener<int> onForced(forced);

    // Assigning the value already held separates the two kinds: the forced field reports 5 once,
    // the plain one stays silent.
    plain.setValue(5);
    forced.setValue(5);
    EXPECT_EQ(onPlain.count(), 0u);
    EXPECT_EQ(onForced.count(), 1u);

    // The callbacks run after the assignment and see the new value.
    plain.setValue(7);
    forced.setValue(7);
    EXPECT_EQ(onPlain.seen, std::vector<int>{7});
    EXPECT_EQ(onForced.seen, (std::vector<int>{5, 7}));

    // refreshObservers tells the current value again, changed or not.
    plain.refreshObservers();
    EXPECT_EQ(onPlain.seen, (std::vector<int>{7, 7}));
}

TEST_F(FieldNotificationTest, NaNIsNeverEqualSoItAlwaysNotifies)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Field<double> field(nan, "x", nullptr);
    Listener<double> listener(field);
    // NaN never compares equal to the stored NaN, so both assignments count as changes, giving 2.
    field.setValue(nan);
    field.setValue(nan);
    EXPECT_EQ(listener.count(), 2u);
    // A field holding NaN is not even equal to itself.
    EXPECT_FALSE(field.isEqual(field));
    // 0.0 after NaN is a change, so the count reaches 3. -0.0 compares equal to 0.0, so it stays
    // at 3.
    field.setValue(0.0);
    field.setValue(-0.0);   // equal by ==
    EXPECT_EQ(listener.count(), 3u);
}

TEST_F(FieldNotificationTest, TransformsDifferingOnlyInColumnThreeNeitherChangeNorNotify)
{
    Field<ZkTransform> field("tm", nullptr);
    Listener<ZkTransform> listener(field);
    ZkTransform other;
    // Both elements written lie in column three, which the comparison ignores. setValue therefore
    // sees no change and skips both the assignment and the notification.
    other[0][3] = 5.0;
    other[3][3] = 2.0;
    field.setValue(other);
    EXPECT_EQ(listener.count(), 0u);
    EXPECT_EQ(field.getValue()[0][3], 0.0);   // the value was not assigned
    EXPECT_EQ(field.getValue()[3][3], 1.0);

    // copy holds 5 and 2 in column three, yet the two fields compare equal.
    Field<ZkTransform> copy(other, "copy", nullptr);
    EXPECT_TRUE(field.isEqual(copy));
    other[3][2] = 1e-300;   // the translation is compared
    // A difference as small as 1e-300 in row three is enough for the one notification, so no
    // tolerance that large is applied there.
    field.setValue(other);
    EXPECT_EQ(listener.count(), 1u);
}

TEST_F(FieldNotificationTest, ResetSetsTheDefaultAndNotifiesOnlyOnChange)
{
    Field<ZkColor> colour(ZkColor(0.5f, 0.25f, 0.0f, 1.0f), "c", nullptr);
    Listener<ZkColor> listener(colour);
    // The first reset moves from (0.5, 0.25, 0, 1) to white and notifies. The second finds white
    // already there and does not.
    colour.reset();
    EXPECT_EQ(colour.getValue(), ZkColor(1.0f, 1.0f, 1.0f, 1.0f));   // opaque white, not zero
    EXPECT_EQ(listener.count(), 1u);
    colour.reset();
    EXPECT_EQ(listener.count(), 1u);

    ForcedField<ZkColor> forced(ZkColor(), "f", nullptr);
    Listener<ZkColor> onForced(forced);
    forced.reset();
    EXPECT_EQ(onForced.count(), 1u);

    // Every default: zero, false, empty, null, identity.
    Field<ZkTransform> tm(ZkTransform(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), "t", nullptr);
    // A tolerance of 0.0 asks for an exact identity matrix.
    tm.reset();
    EXPECT_TRUE(tm.getValue().isIdentity(0.0));
    Field<std::string> text("abc", "s", nullptr);
    text.reset();
    EXPECT_EQ(text.getValue(), "");
    Field<ZkVector3> v(ZkVector3(1, 2, 3), "v", nullptr);
    v.reset();
    EXPECT_EQ(v.getValue(), ZkVector3(0, 0, 0));
    Field<Zk::ZkNode> node(Zk::ZkNode(&text), "n", nullptr);
    node.reset();
    EXPECT_FALSE(node.getValue() != Zk::ZkNode::NONE);
}

TEST_F(FieldNotificationTest, CloneCopiesValueAndIdentityButNeitherCallbacksNorForcing)
{
    Container parent("parent", nullptr);
    ForcedField<int> original(3, "x", nullptr);
    // The dimension is set on the original only to show that the clone comes back with kUndefined
    // instead.
    original.setPhysicalDimension(static_cast<Zk::ZkPhysicalDimension::ePhysicalDimension>(7));
    Listener<int> onOriginal(original);

    // clone returns a FieldBase pointer, so dynamic_cast recovers the Field<int>. Its full
    // identifier "parent.x" is built from the new parent's identifier and the copied one.
    Field<int> *clone = dynamic_cast<Field<int> *>(original.clone(&parent));
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->isDeletable());
    EXPECT_EQ(clone->getParent(), &parent);
    EXPECT_STREQ(clone->getFullID().c_str(), "parent.x");
    EXPECT_EQ(clone->getValue(), 3);
    EXPECT_EQ(clone->getPhysicalDimension(), Zk::ZkPhysicalDimension::kUndefined);
    EXPECT_EQ(onOriginal.count(), 0u);   // cloning notifies nobody

    Listener<int> onClone(*clone);
    // Assigning the unchanged 3 stays silent, so forcing was not copied. The later 4 notifies only
    // the clone's own listener, so the original's callback was not copied either.
    clone->setValue(3);
    EXPECT_EQ(onClone.count(), 0u);   // not forced
    clone->setValue(4);
    EXPECT_EQ(onClone.count(), 1u);
    EXPECT_EQ(onOriginal.count(), 0u);
}

TEST_F(FieldNotificationTest, WhichOperationsNotify)
{
    Field<int> field(1, "x", nullptr);
    Field<int> two(2, "two", nullptr);
    Field<int> three(3, "three", nullptr);
    Listener<int> listener(field);

    // copyValueOnly sets 2 and the raw memory write sets 9, and neither notifies.
    EXPECT_TRUE(field.copyValueOnly(two));
    *static_cast<int *>(field.getRawMemory()) = 9;
    EXPECT_EQ(listener.count(), 0u);
    EXPECT_EQ(field.getValue(), 9);

    // copyValue notifies with 3, and the first read notifies with 4.
    EXPECT_TRUE(field.copyValue(three));
    std::string text = "4\n";
    EXPECT_TRUE(field.readFromString(text));
    // The first read consumed "4\n" and left text empty, so it is refilled before reading the same
    // value again.
    text = "4\n";
    EXPECT_TRUE(field.readFromString(text));   // unchanged: no notification
    EXPECT_EQ(listener.seen, (std::vector<int>{3, 4}));
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(FieldNotificationTest, HandlesSwitchCallbacksOfAFieldAndOutliveIt)
{
    std::vector<int> calls;
    DelegateConnection first;
    {
        Field<bool> field("b", nullptr);
        // Trace: true runs 1 and 2. After disconnect, false runs only 2. Reconnecting places 1
        // after 2, so the last true runs 2 then 1.
        first = field.connect([&calls](const Field<bool> &) { calls.push_back(1); });
        field.connect([&calls](const Field<bool> &) { calls.push_back(2); });   // handle dropped
        field.setValue(true);
        first.disconnect();
        field.setValue(false);
        first.connect();   // back, after the callback that stayed active
        field.setValue(true);
        EXPECT_EQ(calls, (std::vector<int>{1, 2, 2, 2, 1}));
        EXPECT_TRUE(first.isConnected());
    }
    // The field died first: its handles are empty and harmless.
    EXPECT_FALSE(first.isConnected());
    // Both calls do nothing on a handle emptied by the field's death.
    first.disconnect();
    first.connect();
}

// A field whose owner keeps the handle of its callback in the field itself.
class OwnedHandleField : public Field<int> {
public:
    // connect runs in the constructor body, once Field<int> is fully built. Its handle goes into
    // the base's mConnection, which the using declaration below makes public.
    OwnedHandleField(std::vector<int> *log) : Field<int>("owned", nullptr)
    {
        mConnection = connect([log](const Field<int> &f) { log->push_back(f.getValue()); });
    }
    using Field<int>::mConnection;
};

TEST_F(FieldNotificationTest, OwnHandleOfTheFieldWorksLikeAnyOther)
{
    std::vector<int> log;
    DelegateConnection copy;
    {
        OwnedHandleField field(&log);
        // The copy controls the same callback. Disconnecting through it skips 2, and reconnecting
        // through the field's own handle brings back 3.
        copy = field.mConnection;
        field.setValue(1);
        copy.disconnect();
        field.setValue(2);
        field.mConnection.connect();
        field.setValue(3);
    }
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    EXPECT_FALSE(copy.isConnected());
}

} // namespace

namespace {

using Zk::ZkData::Types;

// Makes fields holding given values, and empty ones of the same kind, for the
// table of text forms.
template <typename T>
std::unique_ptr<FieldBase> holding(const T &value)
{
    // T is deduced from the argument, so a literal's own type picks the field type, as with
    // 4294967295u or 1099511627776L. Null pointers need T spelled out.
    return std::unique_ptr<FieldBase>(new Field<T>(value, "f", nullptr));
}

struct TextCase {
    const char *what;
    std::unique_ptr<FieldBase> field;
    std::string text;
};

struct FieldTextTest : ::testing::Test {
    MessageCapture messages;
};

TEST_F(FieldTextTest, EveryValueTypeWritesOneLineAndReadsItBack)
{
    // Each text is exactly what writeToString must produce, newline included.
    TextCase cases[] = {
        {"int", holding(-42), "-42\n"},
        {"unsigned int", holding(4294967295u), "4294967295\n"},
        {"long 2^40", holding(1099511627776L), "1099511627776\n"},
        {"long min", holding(std::numeric_limits<long>::min()), "-9223372036854775808\n"},
        {"unsigned long max", holding(std::numeric_limits<unsigned long>::max()), "18446744073709551615\n"},
        {"short", holding(short(-32768)), "-32768\n"},
        {"unsigned short", holding((unsigned short)65535), "65535\n"},
        {"bool", holding(true), "1\n"},
        {"double 0.1", holding(0.1), "0.1\n"},
        {"double large", holding(1234567.0), "1.23457e+06\n"},
        {"double small", holding(-2.5e-7), "-2.5e-07\n"},
        {"vector", holding(ZkVector3(1, 2, 3)), "1 2 3\n"},
        {"vector 0.1", holding(ZkVector3(0.1, -0.25, 1e-20)), "0.10000000000000001 -0.25 9.9999999999999995e-21\n"},
        {"colour", holding(ZkColor(0.1f, 0.5f, 0.75f, 1.0f)), "0.1 0.5 0.75 1\n"},
        {"string", holding(std::string("hello world")), "hello world\n"},
        {"transform", holding(ZkTransform(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0.1, 2, -3, 1)),
         "0 1 0 0 -1 0 0 0 0 0 1 0 0.1 2 -3 1\n"},
    };
    for (TextCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.field->writeToString(), c.text);
        // Types::produce builds an empty field of the same type number. The "next" appended after
        // the line checks that a read stops at the first newline.
        std::unique_ptr<FieldBase> back(Types::produce(Types::DataTypeEnum(c.field->getType()), "back", nullptr));
        ASSERT_NE(back, nullptr);
        std::string text = c.text + "next";
        EXPECT_TRUE(back->readFromString(text));
        EXPECT_EQ(text, "next");   // the line and its newline are consumed
        EXPECT_EQ(back->writeToString(), c.text);
        // Doubles keep 6 digits; the composite types are exact.
        if (c.field->getType() != Types::kReal || c.text == "0.1\n") {
            EXPECT_TRUE(back->isEqual(*c.field));
        }
    }
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(FieldTextTest, ADoubleKeepsSixDigitsAndAVectorSeventeen)
{
    Field<double> third(1.0 / 3.0, "third", nullptr);
    std::string text = third.writeToString();
    // Six significant digits turn 1/3 into 0.333333, and that rounded number is what reads back.
    EXPECT_EQ(text, "0.333333\n");
    EXPECT_TRUE(third.readFromString(text));
    EXPECT_EQ(third.getValue(), 0.333333);

    Field<ZkVector3> v(ZkVector3(1.0 / 3.0, 0.1, 2.0 / 3.0), "v", nullptr);
    Field<ZkVector3> back("back", nullptr);
    // A vector is written with seventeen significant digits, as "0.10000000000000001" for 0.1,
    // which is enough to restore each double exactly.
    text = v.writeToString();
    EXPECT_TRUE(back.readFromString(text));
    EXPECT_EQ(back.getValue(), v.getValue());   // exact, bit for bit
}

struct ReadCase {
    const char *what;
    std::unique_ptr<FieldBase> field;   // holds the value before reading
    std::string text;
    bool ok;
    // after is compared with writeToString, so it carries the trailing newline.
    std::string after;   // the field's text afterwards
    std::string left;    // what remains of the text
};

TEST_F(FieldTextTest, ReadingTakesTheFirstLineOrFailsWithoutChangingAnything)
{
    // One number short of the sixteen a transform needs.
    const std::string fifteen = "1 0 0 0 0 1 0 0 0 0 1 0 5 6 7";
    // A successful read skips leading blanks, ignores the rest of its line and consumes the line
    // with its newline; "12abc" has none and is consumed whole. A failed read leaves both the
    // field and the text untouched. Failures include 2147483648, which is past the int range, and
    // a bool given anything but 0 or 1. A string takes the whole line, spaces included, and only
    // an empty text makes it fail.
    ReadCase cases[] = {
        {"int with trailing text", holding(0), "12abc", true, "12\n", ""},
        {"int after blanks", holding(0), "  \t-7 8\nrest", true, "-7\n", "rest"},
        {"int from letters", holding(3), "abc\n1\n", false, "3\n", "abc\n1\n"},
        {"int from an empty text", holding(3), "", false, "3\n", ""},
        {"int from an empty line", holding(3), "\n5\n", false, "3\n", "\n5\n"},
        {"int out of range", holding(3), "2147483648\n", false, "3\n", "2147483648\n"},
        {"short out of range", holding(short(3)), "40000\n", false, "3\n", "40000\n"},
        {"bool from true", holding(false), "true\n", false, "0\n", "true\n"},
        {"bool from 2", holding(false), "2\n", false, "0\n", "2\n"},
        {"bool from 1", holding(false), "1\n", true, "1\n", ""},
        {"double nan", holding(1.5), "nan\n", false, "1.5\n", "nan\n"},
        {"double inf", holding(1.5), "inf\n", false, "1.5\n", "inf\n"},
        {"double beyond range", holding(1.5), "1e999\n", false, "1.5\n", "1e999\n"},
        {"vector of two numbers", holding(ZkVector3(1, 2, 3)), "4 5\n6\n", false, "1 2 3\n", "4 5\n6\n"},
        {"colour of four", holding(ZkColor()), "0 0.5 1 0.25 x\n", true, "0 0.5 1 0.25\n", ""},
        {"transform of fifteen", holding(ZkTransform()), fifteen + "\n8\n", false,
         "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n", fifteen + "\n8\n"},
        {"string from a newline", holding(std::string("x")), "\nabc\n", true, "\n", "abc\n"},
        {"string without newline", holding(std::string("x")), "a b ", true, "a b \n", ""},
        {"string from nothing", holding(std::string("x")), "", false, "x\n", ""},
    };
    for (ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        EXPECT_EQ(c.field->readFromString(text), c.ok);
        EXPECT_EQ(c.field->writeToString(), c.after);
        EXPECT_EQ(text, c.left);
    }
    EXPECT_TRUE(messages.warnings.empty());
}

// The table above shows inf failing to read, so the written "inf\n" cannot restore the field, and
// back keeps 2.0.
TEST_F(FieldTextTest, NaNAndInfinitiesAreWrittenButDoNotReadBack)
{
    Field<double> field(std::numeric_limits<double>::infinity(), "x", nullptr);
    std::string text = field.writeToString();
    EXPECT_EQ(text, "inf\n");
    Field<double> back(2.0, "back", nullptr);
    EXPECT_FALSE(back.readFromString(text));
    EXPECT_EQ(back.getValue(), 2.0);
    field.setValue(std::numeric_limits<double>::quiet_NaN());
    text = field.writeToString();
    // Only the presence of "nan" is checked, not the exact spelling.
    EXPECT_NE(text.find("nan"), std::string::npos);
    EXPECT_FALSE(back.readFromString(text));
}

TEST_F(FieldTextTest, AContainerReadsBackWhatItWrote)
{
    Container out("out", nullptr);
    Field<int> five(5, "n", &out);
    Field<std::string> hello(std::string("hello"), "s", &out);
    Field<Zk::ZkPart *> part("p", &out);   // writes no line and reads none
    // Each child writes its line in order. The ZkPart pointer contributes no line, only the one
    // warning.
    std::string text = out.writeToString();
    EXPECT_EQ(text, "5\nhello\n");
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_EQ(messages.warnings[0], "Field::writeToString is unavailable for pointers to Zk::ZkPart.\n");

    // Its children have the same types in the same order as out's, and it has no pointer field, so
    // both lines are consumed and nothing is left.
    Container in("in", nullptr);
    Field<int> n("n", &in);
    Field<std::string> s("s", &in);
    EXPECT_TRUE(in.readFromString(text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(n.getValue(), 5);
    EXPECT_EQ(s.getValue(), "hello");
}

TEST_F(FieldTextTest, PointerAndNodeFieldsHaveNoTextForm)
{
    struct Case {
        std::unique_ptr<FieldBase> field;
        const char *name;
    } cases[] = {
        {holding<Zk::ZkConstraint *>(nullptr), "pointers to Zk::ZkConstraint"},
        {holding<Zk::ZkPart *>(nullptr), "pointers to Zk::ZkPart"},
        {holding<Zk::ZkEntity *>(nullptr), "pointers to Zk::ZkEntity"},
        {holding<Zk::ZkCable *>(nullptr), "pointers to Zk::ZkCable"},
        {holding<Zk::ZkAssembly *>(nullptr), "pointers to Zk::ZkAssembly"},
        {holding<Zk::ZkGraphics::ZkFileGraphicAsset *>(nullptr), "pointers to Zk::ZkGraphics::ZkFileGraphicAsset"},
        {holding(Zk::ZkNode()), "ZkNode"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on each pass because every case must produce exactly two warnings of its own,
        // one for the write and one for the read.
        messages.warnings.clear();
        EXPECT_EQ(c.field->writeToString(), "");
        std::string text = "0\n";
        EXPECT_FALSE(c.field->readFromString(text));
        EXPECT_EQ(text, "0\n");
        ASSERT_EQ(messages.warnings.size(), 2u);
        EXPECT_EQ(messages.warnings[0], std::string("Field::writeToString is unavailable for ") + c.name + ".\n");
        EXPECT_EQ(messages.warnings[1], std::string("Field::readFromString is unavailable for ") + c.name + ".\n");
    }
}

// A host locale whose decimal point is a comma and that groups thousands.
struct CommaPunctuation : std::numpunct<char> {
    // With this facet, a locale-aware stream would write 1234.5 as "1.234,5" and 1234567 as
    // "1.234.567".
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(FieldTextTest, TextsUseTheClassicLocaleWhateverTheHosts)
{
    // The global locale takes ownership of the facet. The previous locale is restored before any
    // check, so the comma locale reaches only the field calls.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    Field<double> half(1234.5, "h", nullptr);
    Field<int> big(1234567, "b", nullptr);
    const std::string halfText = half.writeToString();
    const std::string bigText = big.writeToString();
    std::string text = "0.25\n";
    const bool read = half.readFromString(text);
    std::locale::global(previous);

    EXPECT_EQ(halfText, "1234.5\n");
    EXPECT_EQ(bigText, "1234567\n");
    EXPECT_TRUE(read);
    EXPECT_EQ(half.getValue(), 0.25);
}

TEST_F(FieldTextTest, CopiesNeedTheSameTypeNumber)
{
    Container root("root", nullptr);
    Field<unsigned int> source(7u, "u", &root);
    Field<int> sink(3, "i", &root);
    // unsigned int and int have different type numbers, so both copies fail. Each warning names
    // the two full identifiers, root.u and root.i, and the sink keeps 3.
    EXPECT_FALSE(sink.copyValue(source));
    EXPECT_FALSE(sink.copyValueOnly(source));
    EXPECT_EQ(sink.getValue(), 3);
    ASSERT_EQ(messages.warnings.size(), 2u);
    EXPECT_EQ(messages.warnings[0], "Field::copyValue: unable to copy value from root.u to root.i.\n");
    EXPECT_EQ(messages.warnings[1], "Field::copyValueOnly: unable to copy value from root.u to root.i.\n");
    EXPECT_FALSE(sink.isEqual(source));

    // A long keeps all 64 bits through a copy.
    Field<long> wide(-(1L << 40) - 3, "w", nullptr);
    Field<long> copy("c", nullptr);
    EXPECT_TRUE(copy.copyValue(wide));
    EXPECT_EQ(copy.getValue(), -(1L << 40) - 3);
}

} // namespace

namespace {

using Zk::ZkData::FieldVisitor;

// Records which visit operation a field's accept chose (the two reserved
// operations included: no field may choose them).
struct WhichVisit : FieldVisitor {
    using FieldVisitor::visit;
    // The using declaration keeps the base's other visit overloads visible next to these
    // overrides.
    void visit(Field<std::string> &) override { seen = "string"; }
    void visit(Field<ZkColor> &) override { seen = "colour"; }
    void visit(Field<ZkTransform> &) override { seen = "transform"; }
    void visit(Field<ZkVector3> &) override { seen = "vector"; }
    void visit(Field<double> &) override { seen = "double"; }
    void visit(Field<bool> &) override { seen = "bool"; }
    void visit(Field<unsigned short> &) override { seen = "unsigned short"; }
    void visit(Field<short> &) override { seen = "short"; }
    void visit(Field<unsigned long> &) override { seen = "unsigned long"; }
    void visit(Field<long> &) override { seen = "long"; }
    void visit(Field<unsigned int> &) override { seen = "unsigned int"; }
    void visit(Field<int> &) override { seen = "int"; }
    void visit(Container &) override { seen = "container"; }
    void visit(FieldBase &) override { seen = "base"; }
    void visitReserved1(FieldBase &) override { seen = "reserved 1"; }
    void visitReserved2(FieldBase &) override { seen = "reserved 2"; }
    std::string seen;
};

TEST(FieldVisitTest, AcceptCallsTheVisitOperationOfTheValueType)
{
    struct Case {
        std::unique_ptr<FieldBase> field;
        const char *visit;
    } cases[] = {
        {holding(std::string()), "string"}, {holding(ZkColor()), "colour"},
        {holding(ZkTransform()), "transform"}, {holding(ZkVector3()), "vector"},
        {holding(0.0), "double"}, {holding(false), "bool"},
        {holding((unsigned short)0), "unsigned short"}, {holding(short(0)), "short"},
        {holding(0UL), "unsigned long"}, {holding(0L), "long"},
        {holding(0u), "unsigned int"}, {holding(0), "int"},
        {holding<Zk::ZkConstraint *>(nullptr), "base"}, {holding<Zk::ZkPart *>(nullptr), "base"},
        {holding<Zk::ZkEntity *>(nullptr), "base"}, {holding<Zk::ZkCable *>(nullptr), "base"},
        {holding<Zk::ZkAssembly *>(nullptr), "base"}, {holding(Zk::ZkNode()), "base"},
    };
    for (Case &c : cases) {
        WhichVisit visitor;
        c.field->accept(visitor);
        // On failure the type number is printed. Pointer and node fields have no typed visit
        // operation of their own and must fall to visit(FieldBase &).
        EXPECT_EQ(visitor.seen, c.visit) << c.field->getType();
    }
}

} // namespace

} // namespace test_field
