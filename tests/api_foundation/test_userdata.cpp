/*
 * Exercises ZkBaseUserData, which keeps named fields in a container with the id "UserData",
 * created on demand, plus one raw pointer. Stored fields are clones, and a new value under an
 * existing id replaces the old one. Assignment from another object writes in place into fields of
 * the same type. Containers, entity fields and node fields are refused with a warning.
 * CountedMemory hooks KaMemoryAPI.create to count or refuse allocations. That lets tests show that
 * reads on a fresh object allocate nothing and that a failed clone leaves the store unchanged.
 * MessageCapture checks the warnings, including the debug-build deprecation notices of the UserID
 * accessors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/data/zkcontainer.h"
#include "api/data/zkfield.h"
#include "api/foundation/zkbaseuserdata.h"
#include "kaglobals/include/kamemory.h"
#include "messagecapture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_userdata {

using Zk::ZkBaseUserData;
using Zk::ZkID;
using Zk::ZkData::Container;
using Zk::ZkData::Field;
using Zk::ZkData::FieldBase;

namespace {

// Takes its class type from ZkBaseUserData: to the class model it is one.
class Bare : public ZkBaseUserData {
public:
    const char *getClassName() const override { return "Bare"; }
};

// Declares its own class type, 320, derived from ZkBaseUserData. A Holder is therefore of type 408
// but not exactly of it.
class Holder : public ZkBaseUserData {
    ZK_DECLARE_CLASS_TYPE(Holder, 320, ZkBaseUserData)
public:
    const char *getClassName() const override { return "Holder"; }
};

// Counts the blocks the memory hooks hand out, and can refuse them.
class CountedMemory {
public:
    // Saves the whole hook table and resets the counters before hooking create, so the forwarder
    // can still reach the saved allocator.
    CountedMemory() : mSaved(KaMemoryAPI)
    {
        sSaved = &mSaved;
        sCreated = 0;
        sRefuse = false;
        KaMemoryAPI.create = create;
    }
    // Puts the saved table back, so the hook lasts only for the object's scope.
    ~CountedMemory() { KaMemoryAPI = mSaved; }
    CountedMemory(const CountedMemory &) = delete;
    CountedMemory &operator=(const CountedMemory &) = delete;

    static int created() { return sCreated; }
    static void refuse(bool refuse) { sRefuse = refuse; }

private:
    // A refusal returns null before counting. Otherwise the call is counted and forwarded to the
    // saved create.
    static void *create(size_t size)
    {
        if (sRefuse)
            return nullptr;
        ++sCreated;
        return sSaved->create(size);
    }

    KaMemoryAPIType mSaved;
    static inline KaMemoryAPIType *sSaved = nullptr;
    static inline int sCreated = 0;
    static inline bool sRefuse = false;
};

TEST(UserData, ClassTypeIsThatOfAZkBase)
{
    // The list is 408 then 257. A Bare object is of both types but exactly only of 408, so 408 is
    // the type it takes from ZkBaseUserData.
    const Zk::ZkArray<int> &ids = ZkBaseUserData::getIDVector();
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{408, 257}));
    Bare bare;
    const Zk::ZkBase &object = bare;
    EXPECT_TRUE(object.isOfClassType(257));
    EXPECT_TRUE(object.isOfClassType(408));
    EXPECT_FALSE(object.isOfExactClassType(257));
    EXPECT_TRUE(object.isOfExactClassType(408));
    Holder holder;
    EXPECT_TRUE(holder.isOfClassType(408));
    EXPECT_FALSE(holder.isOfExactClassType(408));
}

TEST(UserData, FreshObjectAnswersWithoutMakingAContainer)
{
    Holder holder;
    // Memory is hooked after the holder exists, so only the calls below are counted. The reads and
    // the delete of an absent id must allocate nothing.
    CountedMemory memory;
    EXPECT_EQ(holder.getUserDataCount(), 0u);
    EXPECT_FALSE(holder.hasUserData(ZkID("mass")));
    EXPECT_FALSE(holder.getUserData(ZkID("mass")).isValid());
    holder.deleteUserData(ZkID("mass"));
    EXPECT_EQ(memory.created(), 0);
    // The raw pointer is kept apart from the fields: it reads null until set.
    EXPECT_EQ(holder.getUserData(), nullptr);
    int host = 0;
    holder.setUserData(&host);
    EXPECT_EQ(holder.getUserData(), &host);

    // Asking for the container creates it, named UserData with no parent, and a second request
    // returns the same one.
    Container &container = holder.getUserDataContainer();
    EXPECT_STREQ(container.getID().c_str(), "UserData");
    EXPECT_EQ(container.getParent(), nullptr);
    EXPECT_EQ(&holder.getUserDataContainer(), &container);
}

TEST(UserData, ContainersEntitiesAndNodesAreRefused)
{
    Holder holder;
    // Every refused field reuses the id of this int entry (type 1), and each refusal must leave
    // that entry as it was.
    holder.setUserData(ZkID("kept"), 1);
    Container group(ZkID("kept"), nullptr);
    const Field<Zk::ZkEntity *> entity(nullptr, ZkID("kept"), nullptr);
    const Field<Zk::ZkNode> node(Zk::ZkNode::NONE, ZkID("kept"), nullptr);
    const FieldBase *refused[] = {&group, &entity, &node};
    for (const FieldBase *field : refused) {
        MessageCapture capture;
        holder.setUserData(*field);
        ASSERT_EQ(capture.warnings.size(), 1u) << field->getType();
        EXPECT_EQ(capture.warnings[0],
                  "ZkBaseUserData::setUserData: user data 'kept' has an invalid type, it must be a basic type.\n");
        ASSERT_EQ(holder.getUserDataCount(), 1u);
        EXPECT_EQ(holder.getUserData(ZkID("kept")).getType(), 1);
    }
}

TEST(UserData, StoresClonesAndTheSameIdReplaces)
{
    Holder holder;
    Zk::ZkPart *part = reinterpret_cast<Zk::ZkPart *>(&holder); // never dereferenced
    const Field<Zk::ZkPart *> partField(part, ZkID("part"), nullptr);
    // Three kinds of field are stored: a part pointer (type 14), an int and a string.
    holder.setUserData(partField);
    holder.setUserData(ZkID("mass"), 3);
    Field<std::string> label(std::string("left"), ZkID("label"), nullptr);
    holder.setUserData(label);
    // Changing the caller's field after storing it leaves the stored clone reading "left".
    label.setValue("changed");
    ASSERT_EQ(holder.getUserDataCount(), 3u);
    EXPECT_EQ(holder.getUserData(ZkID("part")).getType(), 14);
    EXPECT_EQ(dynamic_cast<Field<Zk::ZkPart *> &>(holder.getUserData(ZkID("part"))).getValue(), part);
    EXPECT_EQ(holder.getUserData(ZkID("label")).writeToString(), "left\n");
    // Stored clones get the user-data container as their parent.
    EXPECT_EQ(holder.getUserData(ZkID("label")).getParent(), &holder.getUserDataContainer());

    // The same id with a double replaces the int: the count stays 3 and the type becomes 3.
    holder.setUserData(ZkID("mass"), 2.5);
    ASSERT_EQ(holder.getUserDataCount(), 3u);
    EXPECT_EQ(holder.getUserData(ZkID("mass")).getType(), 3);
    EXPECT_EQ(holder.getUserData(ZkID("mass")).writeToString(), "2.5\n");

    // The stored field itself, handed back, stays as it is.
    holder.setUserData(holder.getUserData(ZkID("mass")));
    EXPECT_EQ(holder.getUserDataCount(), 3u);
    EXPECT_EQ(holder.getUserData(ZkID("mass")).writeToString(), "2.5\n");

    // Only part is removed, and deleting an absent id does nothing.
    holder.deleteUserData(ZkID("part"));
    holder.deleteUserData(ZkID("absent"));
    EXPECT_EQ(holder.getUserDataCount(), 2u);
    EXPECT_FALSE(holder.hasUserData(ZkID("part")));
}

TEST(UserData, AFieldThatCannotBeClonedLeavesTheUserDataAsItWas)
{
    Holder holder;
    holder.setUserData(ZkID("mass"), 3);
    {
        CountedMemory memory;
        // With allocation refused, the clone for the value 4 cannot be made, so mass keeps 3. The
        // invalid field stored afterwards adds nothing.
        memory.refuse(true);
        holder.setUserData(ZkID("mass"), 4);
    }
    holder.setUserData(FieldBase::getInvalidField());
    ASSERT_EQ(holder.getUserDataCount(), 1u);
    EXPECT_EQ(holder.getUserData(ZkID("mass")).writeToString(), "3\n");
}

TEST(UserData, CopyConstructionClonesEveryField)
{
    Holder source;
    source.setUserData(ZkID("count"), 1);
    source.setUserData(ZkID("label"), std::string("x"));
    int host = 0;
    source.setUserData(&host);
    // The copy holds its own clones of both fields and the same raw pointer.
    Holder copy(source);
    ASSERT_EQ(copy.getUserDataCount(), 2u);
    EXPECT_EQ(copy.getUserData(ZkID("count")).writeToString(), "1\n");
    EXPECT_EQ(copy.getUserData(ZkID("label")).writeToString(), "x\n");
    EXPECT_NE(&copy.getUserData(ZkID("count")), &source.getUserData(ZkID("count")));
    EXPECT_EQ(copy.getUserData(), &host);
    // The unnamed source took its default name, and the copy the same text.
    EXPECT_TRUE(source.hasName());
    EXPECT_STREQ(copy.getName(), source.getName());

    // Changing the copy's field leaves the source's clone at 1.
    copy.setUserData(ZkID("count"), 2);
    EXPECT_EQ(source.getUserData(ZkID("count")).writeToString(), "1\n");

    Holder empty;
    // A copy of a holder with no fields reports no fields either.
    Holder emptyCopy(empty);
    CountedMemory memory;
    EXPECT_EQ(emptyCopy.getUserDataCount(), 0u);
}

TEST(UserData, AssignmentTakesValuesReplacesOtherTypesAndKeepsTheRest)
{
    Holder source;
    source.setName("source");
    source.setUserData(ZkID("count"), 1);
    source.setUserData(ZkID("label"), std::string("x"));
    source.setUserData(ZkID("new"), true);

    Holder target;
    target.setUserData(ZkID("count"), 5);
    target.setUserData(ZkID("label"), 2.0);
    target.setUserData(ZkID("own"), 9);
    std::vector<int> heard;
    auto &count = dynamic_cast<Field<int> &>(target.getUserData(ZkID("count")));
    // The listener on target's int field shows whether assignment writes into the existing field
    // or swaps in a new one.
    count.connect([&](const Field<int> &f) { heard.push_back(f.getValue()); });

    // count has the same type, so 1 is written into the existing field and heard once. label
    // differs in type (double against string), so it is replaced by a string (type 6). new is
    // added, own is kept and the name is copied.
    target = source;
    EXPECT_EQ(heard, std::vector<int>{1});
    EXPECT_EQ(&target.getUserData(ZkID("count")), &count);
    ASSERT_EQ(target.getUserDataCount(), 4u);
    EXPECT_EQ(target.getUserData(ZkID("label")).getType(), 6);
    EXPECT_EQ(target.getUserData(ZkID("label")).writeToString(), "x\n");
    EXPECT_EQ(target.getUserData(ZkID("new")).writeToString(), "1\n");
    EXPECT_EQ(target.getUserData(ZkID("own")).writeToString(), "9\n");
    EXPECT_STREQ(target.getName(), "source");

    // Self-assignment leaves the four fields in place.
    target = target;
    EXPECT_EQ(target.getUserDataCount(), 4u);
}

TEST(UserData, UserIdIsAnIntFieldAndDeprecated)
{
    Holder holder;
    {
        MessageCapture capture;
        EXPECT_EQ(holder.getUserID(), 0);
        holder.setUserID(7);
        EXPECT_EQ(holder.getUserID(), 7);
        std::vector<std::string> expected;
        // In debug builds, each of the three calls above logs one notice naming its replacement.
        // Other builds log none.
        if (kDebugBuild) {
            const char *f = "DEPRECATED: '%s' is deprecated and will be removed in future releases. '%s' should be "
                            "used instead. Please see documentation.\n";
            char buffer[256];
            const char *calls[][2] = {{"getUserID", "getUserData"}, {"setUserID", "setUserData"},
                                      {"getUserID", "getUserData"}};
            for (auto &call : calls) {
                std::snprintf(buffer, sizeof buffer, f, call[0], call[1]);
                expected.push_back(buffer);
            }
        }
        EXPECT_EQ(capture.warnings, expected);
    }
    // The UserID accessors store an int field (type 1) under the id "UserID".
    EXPECT_EQ(holder.getUserData(ZkID("UserID")).getType(), 1);
    // Once a double is stored under that id, getUserID reads 0, and quiet absorbs the notice.
    holder.setUserData(ZkID("UserID"), 7.0);
    MessageCapture quiet;
    EXPECT_EQ(holder.getUserID(), 0);
}

} // namespace

} // namespace test_userdata
