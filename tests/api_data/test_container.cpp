/*
 * Tests the field container tree, using a concrete TestField that holds an int. Containers build
 * full identifiers from their ancestors, add and remove children by object, delete their deletable
 * children on destruction, copy into children of equal identifier, and walk children in order for
 * text, reset, refresh and visitors. On a miss they hand back one shared invalid field. Later
 * tests cover PredeclaredField, which gains its type and a wrapped child from its first copy,
 * cloning a container that holds one, and InputOutputVisitor lookup by full identifier. The
 * fixture clears the global destruction log before each test and captures messages so warnings can
 * be checked.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "api/data/zkcontainer.h"
#include "api/data/zkfieldvisitor.h"
#include "api/data/zkpredeclaredfield.h"
#include "api_foundation/message_capture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_container {
using output_capture::MessageCapture;

namespace {

using Zk::ZkID;
using Zk::ZkData::Container;
using Zk::ZkData::FieldBase;
using Zk::ZkData::FieldVisitor;
using Zk::ZkData::InputOutputVisitor;
using Zk::ZkData::PredeclaredField;

// Identifiers of destroyed TestFields in destruction order; tests compare it to see which fields a
// container deleted and in what order.
std::vector<std::string> gDestroyed;

// A small concrete field holding an int under a chosen type number, counting
// its notifications, so the containers can be tested before the typed fields.
class TestField : public FieldBase {
public:
    // With a parent, the field joins it at once: the tests see it among the parent's children
    // right after construction. Only fields of equal type number copy into each other.
    TestField(const ZkID &id, Container *parent, int value = 0, int type = 1)
        : FieldBase(id, parent), value(value), type(type)
    {
    }
    // Records the plain identifier, so the log reads the same whatever tree the field sat in.
    ~TestField() override { gDestroyed.push_back(getID().c_str()); }

    void accept(FieldVisitor &visitor) override { visitor.visit(static_cast<FieldBase &>(*this)); }
    std::string writeToString() const override { return std::to_string(value) + "\n"; }
    // Parses a leading decimal integer, then drops the text up to and including the first newline,
    // or all of it if there is none. With "12\nrest", value becomes 12 and text becomes "rest". On
    // empty text or text without leading digits, such as "three\n", it returns false and leaves
    // text untouched.
    bool readFromString(std::string &text) override
    {
        char *end = nullptr;
        const long v = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || end == text.c_str())
            return false;
        const size_t newline = text.find('\n');
        text.erase(0, newline == std::string::npos ? text.size() : newline + 1);
        set(static_cast<int>(v), true);
        return true;
    }
    // copyValue notifies and copyValueOnly does not; the notified counter lets the copy tests tell
    // them apart.
    bool copyValue(const FieldBase &source) override { return copyFrom(source, true); }
    bool copyValueOnly(const FieldBase &source) override { return copyFrom(source, false); }
    int getType() const override { return type; }
    // The clone is marked deletable so the container it joins deletes it; its notified and
    // refreshed counters start at zero.
    FieldBase *clone(Container *parent) const override
    {
        TestField *copy = new TestField(getID(), parent, value, type);
        copy->setDeletable(true);
        return copy;
    }
    // Equal only to another TestField of the same type and value; any other FieldBase compares
    // unequal.
    bool isEqual(const FieldBase &other) const override
    {
        const TestField *o = dynamic_cast<const TestField *>(&other);
        return o && o->type == type && o->value == value;
    }
    // Resetting counts as a notified change.
    void reset() override { set(0, true); }
    void *getRawMemory() override { return &value; }
    // The counter is mutable because this override is const.
    void refreshObservers() const override { ++refreshed; }

    int value;
    int type;
    int notified = 0;
    mutable int refreshed = 0;

private:
    // Refuses a source that is not a TestField or has another type number, leaving value and
    // counter unchanged.
    bool copyFrom(const FieldBase &source, bool notify)
    {
        const TestField *s = dynamic_cast<const TestField *>(&source);
        if (!s || s->type != type)
            return false;
        set(s->value, notify);
        return true;
    }
    void set(int v, bool notify)
    {
        value = v;
        if (notify)
            ++notified;
    }
};

// Opens the protected membership operations of a container for the tests.
class OpenContainer : public Container {
public:
    OpenContainer(const ZkID &id, Container *parent) : Container(id, parent) {}
    using Container::addField;
    using Container::removeField;
};

// Marks a heap field deletable so its container deletes it, and returns it so construction and
// marking fit in one expression.
TestField *deletable(TestField *field)
{
    field->setDeletable(true);
    return field;
}

struct ContainerTest : ::testing::Test {
    // The log is global, so it is cleared per test; messages is a fresh capture for each test.
    void SetUp() override { gDestroyed.clear(); }
    MessageCapture messages;
};

TEST_F(ContainerTest, FullIdentifierJoinsAncestorsAndFollowsSetID)
{
    Container a("a", nullptr);
    Container b("b", &a);
    TestField x("x", &b);
    // The full identifier joins identifiers with dots from the root down.
    EXPECT_STREQ(x.getFullID().c_str(), "a.b.x");
    EXPECT_EQ(x.getFullID(), ZkID("a.b.x"));
    EXPECT_STREQ(a.getFullID().c_str(), "a");

    b.setID("c");
    EXPECT_STREQ(b.getID().c_str(), "c");
    // Renaming a container recomputes the full identifiers of its descendants.
    EXPECT_STREQ(x.getFullID().c_str(), "a.c.x");

    // "plumless" and "buckeroo" share their CRC-32: an identifier of equal
    // number changes nothing, not even the name.
    b.setID("plumless");
    EXPECT_STREQ(x.getFullID().c_str(), "a.plumless.x");
    b.setID("buckeroo");
    EXPECT_STREQ(b.getID().c_str(), "plumless");
    EXPECT_STREQ(x.getFullID().c_str(), "a.plumless.x");
    EXPECT_TRUE(messages.warnings().empty());
}

TEST_F(ContainerTest, FullIdentifierIsKeptWhenTheFieldJoinsOrLeaves)
{
    OpenContainer a("a", nullptr);
    TestField x("x", nullptr);
    EXPECT_STREQ(x.getFullID().c_str(), "x");
    a.addField(&x);
    EXPECT_EQ(x.getParent(), &a);
    // Joining keeps the full identifier computed before, "x", rather than giving "a.x"; only a
    // later change above recomputes it.
    EXPECT_STREQ(x.getFullID().c_str(), "x");
    a.setID("b");   // an ancestor's recomputation reaches it
    EXPECT_STREQ(x.getFullID().c_str(), "b.x");
    a.removeField(&x);
    EXPECT_EQ(x.getParent(), nullptr);
    // Leaving keeps "b.x" too.
    EXPECT_STREQ(x.getFullID().c_str(), "b.x");
}

TEST_F(ContainerTest, MembershipChecksObjectsAndLookupsFindTheEarlierOfTwins)
{
    OpenContainer c("c", nullptr);
    TestField first("x", &c, 1);
    TestField second("x", &c, 2);
    TestField stranger("s", nullptr);
    EXPECT_EQ(c.getChildren().size(), 2u);   // one identifier, two children

    // Adding the same object again warns and changes nothing. Duplicates are judged by object,
    // since two children both named x were accepted.
    c.addField(&first);
    EXPECT_EQ(messages.warningCount(), 1);
    EXPECT_NE(messages.warnings().find("Container::addField: Field x already exists in container c \r\n"),
              std::string::npos);
    EXPECT_EQ(c.getChildren().size(), 2u);

    messages.clear();
    c.removeField(&stranger);
    EXPECT_NE(messages.warnings().find("Container::removeField: Field s doesn't exist in container c \r\n"),
              std::string::npos);
    EXPECT_EQ(c.getChildren().size(), 2u);

    // findField returns an iterator to the first child with that identifier, so first is found
    // ahead of second; a miss gives end().
    EXPECT_EQ(*c.findField("x"), &first);
    EXPECT_TRUE(c.hasField("x"));
    EXPECT_EQ(&c["x"], &first);
    EXPECT_EQ(c.findField("y"), c.getChildren().end());
    EXPECT_FALSE(c.hasField("y"));

    c.removeField(&first);   // the later one moves up and is found now
    EXPECT_EQ(&c["x"], &second);
}

TEST_F(ContainerTest, AddingAFieldHeldByAnotherContainerMovesIt)
{
    // Listed by two containers, the field would be deleted by one while the
    // other still lists it.
    OpenContainer a("a", nullptr);
    auto *b = new OpenContainer("b", nullptr);
    TestField *x = deletable(new TestField("x", &a));
    // addField takes x out of a: a's list empties and x's parent becomes b.
    b->addField(x);
    EXPECT_TRUE(a.getChildren().empty());
    EXPECT_EQ(x->getParent(), b);
    delete b;   // deletes x; a no longer refers to it
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"x"}));
    EXPECT_TRUE(messages.warnings().empty());
}

TEST_F(ContainerTest, DestroyingAContainerDeletesItsOwnChildrenLastToFirstAndDetachesTheRest)
{
    TestField kept("kept", nullptr);
    TestField *p = nullptr;
    {
        OpenContainer c("c", nullptr);
        deletable(new TestField("1", &c));
        c.addField(&kept);
        deletable(new TestField("2", &c));
        Container *inner = new Container("inner", &c);
        inner->setDeletable(true);
        deletable(new TestField("3", inner));
        p = deletable(new TestField("4", &c));
        delete p;   // a destroyed child leaves its container
        EXPECT_EQ(c.getChildren().size(), 4u);
        EXPECT_FALSE(c.hasField("4"));
        // Cleared so only deletions caused by leaving the scope are compared.
        gDestroyed.clear();
    }
    // c's children are 1, kept, 2 and inner, handled in reverse. inner goes first and deletes 3,
    // then 2. kept is not deletable and is only detached, then 1 is deleted.
    EXPECT_EQ(gDestroyed, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(kept.getParent(), nullptr);
    EXPECT_TRUE(messages.warnings().empty());
}

TEST_F(ContainerTest, MissReturnsTheInertInvalidField)
{
    Container c("c", nullptr);
    TestField source("x", nullptr, 5);
    FieldBase &miss = c["nothing"];
    EXPECT_FALSE(miss.isValid());
    EXPECT_TRUE(source.isValid());
    // A miss returns the object FieldBase::getInvalidField gives, not a new field.
    EXPECT_EQ(&miss, &FieldBase::getInvalidField());
    EXPECT_EQ(miss.getType(), 20);
    EXPECT_EQ(miss.writeToString(), "");
#ifdef ZK_DEBUG
    // Only builds with ZK_DEBUG warn about the miss.
    EXPECT_NE(messages.warnings().find("Field c has no child named nothing\n"), std::string::npos);
#else
    EXPECT_TRUE(messages.warnings().empty());
#endif

    std::string text = "1\n";
    // Reading fails and consumes nothing. Copies, comparison (even with itself) and clone all
    // refuse, and nothing joins c.
    EXPECT_FALSE(miss.readFromString(text));
    EXPECT_EQ(text, "1\n");
    EXPECT_FALSE(miss.copyValue(source));
    EXPECT_FALSE(miss.copyValueOnly(source));
    EXPECT_FALSE(miss.isEqual(miss));
    EXPECT_EQ(miss.clone(&c), nullptr);
    EXPECT_TRUE(c.getChildren().empty());
    EXPECT_EQ(miss.getParent(), nullptr);
    EXPECT_TRUE(miss.getChildren().empty());
    // The one invalid field serves every lookup: it keeps its identifier.
    miss.setID("renamed");
    miss.setIDandFullID("renamed");
    EXPECT_STREQ(miss.getID().c_str(), "__Invalid__");
    EXPECT_STREQ(miss.getFullID().c_str(), "__Invalid__");
}

// Two trees a {x, y, z} and b {x, y, w}: copies reach x and y only.
struct CopyTrees {
    // Members are built in declaration order, so each container exists before the fields that join
    // it; source has no parent and serves as a plain, non-container source.
    Container to{"to", nullptr};
    TestField x{"x", &to, 1};
    TestField y{"y", &to, 2};
    TestField z{"z", &to, 3};
    Container from{"from", nullptr};
    TestField fx{"x", &from, 10};
    TestField fy{"y", &from, 20};
    TestField fw{"w", &from, 40};
    TestField source{"s", nullptr};
};

TEST_F(ContainerTest, CopiesReachOnlyChildrenOfEqualIdentifier)
{
    {
        CopyTrees t;
        // Assignment copies by identifier: x and y take 10 and 20 and each notifies once. z has no
        // twin in from and keeps 3, and w is not added, so to keeps three children.
        t.to = t.from;
        EXPECT_EQ(t.x.value, 10);
        EXPECT_EQ(t.y.value, 20);
        EXPECT_EQ(t.z.value, 3);
        EXPECT_EQ(t.x.notified + t.y.notified, 2);
        EXPECT_EQ(t.to.getChildren().size(), 3u);
        t.to = t.to;   // self-assignment does nothing
        EXPECT_EQ(t.x.notified, 1);
    }
    {
        CopyTrees t;
        EXPECT_TRUE(t.to.copyValue(t.from));
        // 10 + 20 + 3 = 33, with the two notifications of x and y.
        EXPECT_EQ(t.x.value + t.y.value + t.z.value, 33);
        EXPECT_EQ(t.x.notified + t.y.notified + t.z.notified, 2);
    }
    {
        CopyTrees t;
        EXPECT_TRUE(t.to.copyValueOnly(t.from));
        EXPECT_EQ(t.x.value + t.y.value + t.z.value, 33);
        // Same values, but copyValueOnly notifies nothing.
        EXPECT_EQ(t.x.notified + t.y.notified + t.z.notified, 0);
    }
    {
        CopyTrees t;
        EXPECT_FALSE(t.to.copyValue(t.source));
        EXPECT_FALSE(t.to.copyValueOnly(t.source));
        // A plain field as source is refused, with one warning per call, and nothing is copied.
        EXPECT_EQ(messages.warningCount(), 2);
        EXPECT_NE(messages.warnings().find("Container: unable to copy value from s to to.\n"), std::string::npos);
        EXPECT_EQ(t.x.value, 1);
    }
    // Two empty containers of the same identifier still compare unequal.
    EXPECT_FALSE(Container("c", nullptr).isEqual(Container("c", nullptr)));
}

TEST_F(ContainerTest, ContainerCopyReportsAChildThatCouldNotCopy)
{
    // A child of equal identifier and another type refuses the copy: the
    // container copies the rest and reports false rather than success.
    for (bool notify : {true, false}) {
        SCOPED_TRACE(notify ? "copyValue" : "copyValueOnly");
        CopyTrees t;
        t.fx.type = 8;
        EXPECT_FALSE(notify ? t.to.copyValue(t.from) : t.to.copyValueOnly(t.from));
        // x keeps 1 because fx now has type 8 and x type 1; y is still copied.
        EXPECT_EQ(t.x.value, 1);
        EXPECT_EQ(t.y.value, 20);
    }
}

TEST_F(ContainerTest, ContainerOperationsWalkEveryChildInOrder)
{
    Container root("root", nullptr);
    TestField a("a", &root, 5);
    Container inner("inner", &root);
    TestField b("b", &inner, -7);
    TestField c("c", &root, 9);

    // Each child writes in order, recursing into inner: 5, -7 and 9, one per line.
    EXPECT_EQ(root.writeToString(), "5\n-7\n9\n");

    std::string text = "1\n2\nthree\n";
    EXPECT_FALSE(root.readFromString(text));   // the last child's result
    // a reads 1 and b, inside inner, reads 2; c fails on "three" and keeps 9.
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(b.value, 2);
    EXPECT_EQ(c.value, 9);
    EXPECT_EQ(text, "three\n");   // the failing child consumed nothing
    text = "3\n4\n6\n";
    EXPECT_TRUE(root.readFromString(text));
    EXPECT_TRUE(text.empty());
    // An empty container reads successfully and consumes nothing.
    EXPECT_TRUE(Container("empty", nullptr).readFromString(text));

    root.refreshObservers();
    // Refresh and reset both reach the nested b.
    EXPECT_EQ(a.refreshed + b.refreshed + c.refreshed, 3);
    root.reset();
    EXPECT_EQ(a.value + b.value + c.value, 0);

    struct Order : FieldVisitor {
        using FieldVisitor::visit;
        // The using declaration keeps the base's other visit overloads from being hidden by these
        // two.
        void visit(Container &f) override { seen += std::string("[") + f.getID().c_str(); }
        void visit(FieldBase &f) override { seen += f.getID().c_str(); }
        std::string seen;
    } order;
    root.accept(order);
    // Each container is visited before its children, in order: depth-first pre-order.
    EXPECT_EQ(order.seen, "[roota[innerbc");
}

TEST_F(ContainerTest, CopyConstructedFieldKeepsIdentityButJoinsNothing)
{
    Container c("c", nullptr);
    TestField x("x", &c);
    x.setDeletable(true);
    // Checks that the physical dimension carries over to a copy.
    x.setPhysicalDimension(static_cast<Zk::ZkPhysicalDimension::ePhysicalDimension>(7));
    (void)x.getFullID();
    TestField copy(x);
    EXPECT_STREQ(copy.getID().c_str(), "x");
    // The copy reports the "c.x" that x had, though it has no parent itself.
    EXPECT_STREQ(copy.getFullID().c_str(), "c.x");
    EXPECT_EQ(copy.getParent(), nullptr);
    // Not deletable, and it joins nothing: c still has one child.
    EXPECT_FALSE(copy.isDeletable());
    EXPECT_EQ(copy.getPhysicalDimension(), 7);
    EXPECT_EQ(c.getChildren().size(), 1u);
}

TEST_F(ContainerTest, PredeclaredFieldTakesItsTypeFromTheFirstCopy)
{
    Container root("root", nullptr);
    PredeclaredField p("p", &root);
    TestField source("src", nullptr, 42, 3);
    // Before any copy: type 0, writes nothing and fails to read.
    EXPECT_EQ(p.getType(), 0);
    EXPECT_EQ(p.writeToString(), "");
    std::string text = "1\n";
    EXPECT_FALSE(p.readFromString(text));
    EXPECT_STREQ(p.getFullID().c_str(), "p");   // no parent prefix

    // Copying from the invalid field fails and wraps nothing.
    EXPECT_FALSE(p.copyValue(FieldBase::getInvalidField()));
    EXPECT_TRUE(p.getChildren().empty());

    // The first copy clones source into a deletable wrapped child named after the predeclared
    // field, and p takes source's type 3.
    EXPECT_TRUE(p.copyValue(source));
    EXPECT_EQ(p.getType(), 3);
    ASSERT_EQ(p.getChildren().size(), 1u);
    FieldBase *wrapped = p.getChildren()[0];
    EXPECT_TRUE(wrapped->isDeletable());
    EXPECT_STREQ(wrapped->getID().c_str(), "p");
    EXPECT_STREQ(wrapped->getFullID().c_str(), "p");
    EXPECT_EQ(p.writeToString(), "42\n");

    source.value = 43;
    EXPECT_TRUE(p.copyValue(source));   // now the wrapped field's copy
    EXPECT_EQ(p.getChildren().size(), 1u);
    EXPECT_EQ(static_cast<TestField *>(wrapped)->value, 43);

    // Renaming passes the identifier on to the wrapped child; both full identifiers still lack a
    // parent prefix.
    p.setID("q");
    EXPECT_STREQ(p.getFullID().c_str(), "q");
    EXPECT_STREQ(wrapped->getID().c_str(), "q");
    EXPECT_STREQ(wrapped->getFullID().c_str(), "q");

    // Assignment copies into the own wrapped field, which stays in place.
    PredeclaredField other("q", nullptr);
    TestField seven("src", nullptr, 7, 3);
    other.copyValue(seven);
    FieldBase *otherWrapped = other.getChildren()[0];
    other = p;
    EXPECT_EQ(other.getChildren()[0], otherWrapped);
    EXPECT_EQ(static_cast<TestField *>(otherWrapped)->value, 43);
    // Changing p's wrapped value later does not reach other: the assignment copied the value, not
    // the child.
    static_cast<TestField *>(wrapped)->value = 1;
    EXPECT_EQ(other.writeToString(), "43\n");

    // copyValueOnly is the container's: a plain source is refused, wrapped or not.
    PredeclaredField empty("e", nullptr);
    for (PredeclaredField *f : {&p, &empty}) {
        messages.clear();
        EXPECT_FALSE(f->copyValueOnly(source));
        EXPECT_NE(messages.warnings().find("Container: unable to copy value from src to "), std::string::npos);
    }
}

TEST_F(ContainerTest, ClonedContainerClonesItsPredeclaredFieldAndWhatItWraps)
{
    OpenContainer original("orig", nullptr);
    PredeclaredField p("p", &original);
    TestField plain("n", &original, 5);
    TestField source("src", nullptr, 7, 3);
    p.copyValue(source);

    Container holder("holder", nullptr);
    // The clone is a plain Container: deletable, parented to holder, with clones of both children
    // in the same order.
    FieldBase *copy = original.clone(&holder);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(typeid(*copy), typeid(Container));
    EXPECT_TRUE(copy->isDeletable());
    EXPECT_EQ(copy->getParent(), &holder);
    EXPECT_STREQ(copy->getID().c_str(), "orig");
    ASSERT_EQ(copy->getChildren().size(), 2u);

    FieldBase *p2 = copy->getChildren()[0];
    EXPECT_EQ(typeid(*p2), typeid(PredeclaredField));
    EXPECT_EQ(p2->getType(), 3);
    ASSERT_EQ(p2->getChildren().size(), 1u);
    FieldBase *wrapped2 = p2->getChildren()[0];
    // The wrapped field is cloned too, not shared: a new object equal in type and value.
    EXPECT_NE(wrapped2, p.getChildren()[0]);
    EXPECT_EQ(static_cast<TestField *>(wrapped2)->value, 7);
    EXPECT_TRUE(wrapped2->isEqual(*p.getChildren()[0]));
    EXPECT_EQ(copy->writeToString(), "7\n5\n");
    // The cloned children build full identifiers through holder.
    EXPECT_STREQ(copy->getChildren()[1]->getFullID().c_str(), "holder.orig.n");
    // holder deletes the clone and everything in it
}

TEST_F(ContainerTest, InputOutputVisitorFindsChildrenByFullIdentifier)
{
    Container root("ControllerFields", nullptr);
    Container inputs("Inputs", &root);
    TestField enable("Enable", &inputs);
    Container outputs("Outputs", &root);
    TestField done("Done", &outputs);

    struct Case {
        const char *searched;
        int exact;
        const FieldBase *expected;
    } cases[] = {
        {"ControllerFields.Inputs.Enable", 1, &enable},
        {"ControllerFields.Inputs.Enable", 0, &enable},
        {"controllerfields.inputs.enable", 0, &enable},
        {"controllerfields.inputs.enable", 1, nullptr},
        {"ControllerFields.Outputs.Done", 1, &done},
        {"ControllerFields.Outputs", 1, &outputs},   // nested containers are candidates
        {"ControllerFields", 0, nullptr},            // the root never is
        {"Enable", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.searched);
        // With flag 1 the search is case-sensitive and with 0 it ignores case, as the rows show;
        // nested containers can match, the root cannot.
        InputOutputVisitor visitor(c.searched, c.exact);
        root.accept(visitor);
        EXPECT_EQ(visitor.getFoundField(), c.expected);
    }
}

} // namespace

} // namespace test_container
