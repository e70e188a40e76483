#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "api/data/zkfield.h"
#include "api_foundation/messagecapture.h"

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
    ForcedField(const T &value, const ZkID &id, Container *parent) : Field<T>(value, id, parent)
    {
        this->mForceNotify = true;
    }
};

// Counts the notifications of one field and keeps the values they saw.
template <typename T>
struct Listener {
    explicit Listener(Field<T> &field)
    {
        handle = field.connect([this](const Field<T> &f) { seen.push_back(f.getValue()); });
    }
    size_t count() const { return seen.size(); }
    std::vector<T> seen;
    DelegateConnection handle;
};

struct FieldNotificationTest : ::testing::Test {
    MessageCapture messages;
};

TEST_F(FieldNotificationTest, OnlyAChangeNotifiesUnlessTheFieldForcesIt)
{
    Field<int> plain(5, "plain", nullptr);
    ForcedField<int> forced(5, "forced", nullptr);
    Listener<int> onPlain(plain);
    Listener<int> onForced(forced);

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
    field.setValue(nan);
    field.setValue(nan);
    EXPECT_EQ(listener.count(), 2u);
    EXPECT_FALSE(field.isEqual(field));
    field.setValue(0.0);
    field.setValue(-0.0);   // equal by ==
    EXPECT_EQ(listener.count(), 3u);
}

TEST_F(FieldNotificationTest, TransformsDifferingOnlyInColumnThreeNeitherChangeNorNotify)
{
    Field<ZkTransform> field("tm", nullptr);
    Listener<ZkTransform> listener(field);
    ZkTransform other;
    other[0][3] = 5.0;
    other[3][3] = 2.0;
    field.setValue(other);
    EXPECT_EQ(listener.count(), 0u);
    EXPECT_EQ(field.getValue()[0][3], 0.0);   // the value was not assigned
    EXPECT_EQ(field.getValue()[3][3], 1.0);

    Field<ZkTransform> copy(other, "copy", nullptr);
    EXPECT_TRUE(field.isEqual(copy));
    other[3][2] = 1e-300;   // the translation is compared
    field.setValue(other);
    EXPECT_EQ(listener.count(), 1u);
}

TEST_F(FieldNotificationTest, ResetSetsTheDefaultAndNotifiesOnlyOnChange)
{
    Field<ZkColor> colour(ZkColor(0.5f, 0.25f, 0.0f, 1.0f), "c", nullptr);
    Listener<ZkColor> listener(colour);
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
    original.setPhysicalDimension(static_cast<Zk::ZkPhysicalDimension::ePhysicalDimension>(7));
    Listener<int> onOriginal(original);

    Field<int> *clone = dynamic_cast<Field<int> *>(original.clone(&parent));
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->isDeletable());
    EXPECT_EQ(clone->getParent(), &parent);
    EXPECT_STREQ(clone->getFullID().c_str(), "parent.x");
    EXPECT_EQ(clone->getValue(), 3);
    EXPECT_EQ(clone->getPhysicalDimension(), Zk::ZkPhysicalDimension::kUndefined);
    EXPECT_EQ(onOriginal.count(), 0u);   // cloning notifies nobody

    Listener<int> onClone(*clone);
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

    EXPECT_TRUE(field.copyValueOnly(two));
    *static_cast<int *>(field.getRawMemory()) = 9;
    EXPECT_EQ(listener.count(), 0u);
    EXPECT_EQ(field.getValue(), 9);

    EXPECT_TRUE(field.copyValue(three));
    std::string text = "4\n";
    EXPECT_TRUE(field.readFromString(text));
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
    first.disconnect();
    first.connect();
}

// A field whose owner keeps the handle of its callback in the field itself.
class OwnedHandleField : public Field<int> {
public:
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
