/*
 * Tests of the growable array, the fixed view and the bounded string. Each array test builds an
 * array, changes it, then compares the result with a std::vector built the same way, and checks
 * capacities exactly. The helpers contents and strings move values between the two kinds of
 * container. Two tests replace process-wide hooks: the allocation function in KaMemoryAPI and the
 * warning output. Both put the previous hook back before they return, so later tests run with the
 * normal hooks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkfixedarray.h"
#include "api/foundation/zkstring.h"
#include "kaglobals/include/kamemory.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_array {

using Zk::ZkArray;

namespace {

// Copies the elements into a std::vector, so that EXPECT_EQ compares whole sequences and prints
// both of them when a check fails.
template <typename T>
std::vector<T> contents(const ZkArray<T> &a)
{
    return std::vector<T>(a.begin(), a.end());
}

// Builds the array by repeated push_back, so its capacity follows the growth steps. For three
// texts the capacity is 4, and for five texts it is 7.
ZkArray<std::string> strings(std::initializer_list<const char *> texts)
{
    ZkArray<std::string> a;
    for (const char *t : texts)
        a.push_back(t);
    return a;
}

// Each growth adds half the old capacity plus one: 0→1, 1→2, 2→4, 4→7, 7→11, 11→17. The twelfth
// push passes 11, so six steps are seen.
TEST(ZkArray, AppendsGrowCapacityByHalfPlusOne)
{
    ZkArray<int> a;
    std::vector<size_t> capacities;
    for (int i = 0; i < 12; ++i) {
        a.push_back(i);
        // Records a capacity only when it changes, so the vector lists each growth step once.
        if (capacities.empty() || capacities.back() != a.capacity())
            capacities.push_back(a.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 7, 11, 17}));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(a[i], i);
}

// A full array of 10 grows to its size plus the larger of its size and the count. Inserting 3
// gives 10+10=20, and inserting 30 gives 10+30=40.
TEST(ZkArray, RangeInsertIntoFullArrayGrowsBySizeOrCount)
{
    struct Case {
        size_t inserted;
        size_t capacity;
    };
    for (Case c : {Case{3, 20}, Case{30, 40}}) {
        ZkArray<std::string> a(10, "x");
        ASSERT_EQ(a.capacity(), 10u);
        std::vector<std::string> extra(c.inserted, "y");
        // Elements 3 and 4+n are the old neighbours of the n inserted values at 4 to 3+n. Checking
        // both sides catches a shift that is off by one.
        a.insert(a.begin() + 4, extra.data(), extra.data() + extra.size());
        EXPECT_EQ(a.capacity(), c.capacity);
        ASSERT_EQ(a.size(), 10 + c.inserted);
        EXPECT_EQ(a[3], "x");
        EXPECT_EQ(a[4], "y");
        EXPECT_EQ(a[3 + c.inserted], "y");
        EXPECT_EQ(a[4 + c.inserted], "x");
    }
}

// Every position and count of an in-place multi-insert, against std::vector,
// with strings so that constructed and raw slots are told apart by ASan.
TEST(ZkArray, InPlaceInsertMatchesVectorForEveryPositionAndCount)
{
    // Position 5 is the end of the array. With counts up to 7, some inserts stay inside the old
    // elements and others run past the old end. The reserve of 20 holds the largest result,
    // 5+7=12, so every insert happens in place, as the capacity check confirms.
    for (size_t position = 0; position <= 5; ++position) {
        for (size_t count = 1; count <= 7; ++count) {
            ZkArray<std::string> a = strings({"a", "b", "c", "d", "e"});
            a.reserve(20);
            std::vector<std::string> expected = contents(a);
            std::vector<std::string> extra;
            for (size_t i = 0; i < count; ++i)
                extra.push_back("new" + std::to_string(i) + std::string(20, '-'));
            a.insert(a.begin() + position, extra.begin(), extra.end());
            expected.insert(expected.begin() + position, extra.begin(), extra.end());
            EXPECT_EQ(contents(a), expected) << "position " << position << " count " << count;
            EXPECT_EQ(a.capacity(), 20u);

            // The same positions and counts again, this time through the overload that inserts
            // count copies of one value.
            ZkArray<std::string> b = strings({"a", "b", "c", "d", "e"});
            b.reserve(20);
            b.insert(b.begin() + position, count, std::string("v"));
            std::vector<std::string> expectedFill = contents(strings({"a", "b", "c", "d", "e"}));
            expectedFill.insert(expectedFill.begin() + position, count, "v");
            EXPECT_EQ(contents(b), expectedFill);
        }
    }
}

TEST(ZkArray, InsertAtBeginShiftsAllAndReturnsNewBegin)
{
    ZkArray<std::string> a = strings({"b", "c", "d"});
    a.reserve(3); // full: the insertion reallocates
    ZkArray<std::string>::iterator at = a.insert(a.begin(), "a");
    // The iterator returned by insert is compared with begin() read after the call, so it must
    // point into the array's current storage.
    EXPECT_EQ(at, a.begin());
    EXPECT_EQ(contents(a), (std::vector<std::string>{"a", "b", "c", "d"}));
    at = a.insert(a.begin(), "0"); // room left: in place
    EXPECT_EQ(at, a.begin());
    EXPECT_EQ(a[1], "a");
}

// Each insert takes its value from the same array. The result must hold the value as it stood
// before any element was moved or freed.
TEST(ZkArray, InsertingOwnElementStoresItsValueBeforeTheCall)
{
    ZkArray<std::string> full = strings({"p", "q", "r"});
    ASSERT_EQ(full.size(), full.capacity() - 1); // capacities 1,2,4: make it full
    full.push_back("s");
    ASSERT_EQ(full.size(), full.capacity());
    // Three strings give capacity 4, and "s" fills it. This push grows the array to 7 while its
    // argument still refers to the old block.
    full.push_back(full[0]); // grows while reading from the old storage
    full.insert(full.begin(), full.back());
    EXPECT_EQ(contents(full), (std::vector<std::string>{"p", "p", "q", "r", "s", "p"}));

    ZkArray<int> roomy;
    roomy.reserve(10);
    for (int i : {1, 2, 3})
        roomy.push_back(i);
    // Trace: [1,2,3] becomes [3,1,2,3], then [3,3,3,1,2,3]. The range insert then adds the five
    // values that followed the old first element, giving 11 values. That is more than the 10
    // reserved, so this last step reallocates.
    roomy.insert(roomy.begin(), roomy[2]);
    roomy.insert(roomy.begin() + 1, 2, roomy[0]);
    roomy.insert(roomy.begin(), roomy.begin() + 1, roomy.end()); // range from itself
    EXPECT_EQ(contents(roomy), (std::vector<int>{3, 3, 1, 2, 3, 3, 3, 3, 1, 2, 3}));
}

TEST(ZkArray, EraseAndClearKeepCapacity)
{
    ZkArray<std::string> a = strings({"a", "b", "c", "d", "e"});
    const size_t capacity = a.capacity();
    // Erasing the last element returns end(). Each later erase returns the element that now fills
    // the erased place: "c" after b goes, then "d" after the first two go.
    ZkArray<std::string>::iterator next = a.erase(a.end() - 1);
    EXPECT_EQ(next, a.end());
    EXPECT_EQ(*a.erase(a.begin() + 1), "c");
    EXPECT_EQ(*a.erase(a.begin(), a.begin() + 2), "d");
    EXPECT_EQ(contents(a), (std::vector<std::string>{"d"}));
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.capacity(), capacity);
    a.push_back("z");
    a.pop_back();
    EXPECT_TRUE(a.empty());
}

// Assignment into a large enough array keeps the existing block, so ten keeps capacity 10. A copy,
// or an assignment that needs more room, allocates exactly the size: copy gets 3, and target gets
// 10 rather than a growth step.
TEST(ZkArray, AssignmentReusesOrAllocatesExactly)
{
    ZkArray<std::string> ten(10, "t");
    ZkArray<std::string> three(3, "s");
    ten = three;
    EXPECT_EQ(ten.size(), 3u);
    EXPECT_EQ(ten.capacity(), 10u);
    EXPECT_EQ(ten[2], "s");

    ZkArray<std::string> empty;
    empty = ZkArray<std::string>(10, "u");
    ZkArray<std::string> target;
    target = ten; // 3 elements
    target = ZkArray<std::string>(10, "u");
    EXPECT_EQ(target.capacity(), 10u);

    ZkArray<std::string> copyOfEmpty{ZkArray<std::string>()};
    // Copying an empty array allocates nothing, so begin() is null.
    EXPECT_EQ(copyOfEmpty.begin(), nullptr);
    EXPECT_EQ(copyOfEmpty.capacity(), 0u);

    ten = ten;
    EXPECT_EQ(ten.size(), 3u);

    ZkArray<std::string> copy(ten);
    EXPECT_EQ(copy.capacity(), 3u);
    EXPECT_TRUE(copy == ten);
    copy[0] = "other";
    EXPECT_TRUE(copy != ten);
}

TEST(ZkArray, ResizeReserveAndAssign)
{
    ZkArray<double> a;
    // Growing without a value value-initialises the new elements: 0.0 for doubles and null for
    // pointers, as the check at the end of this test shows.
    a.resize(3);
    EXPECT_EQ(contents(a), (std::vector<double>{0.0, 0.0, 0.0}));
    a.resize(5, 2.5);
    EXPECT_EQ(a[4], 2.5);
    a.resize(1);
    EXPECT_EQ(a.size(), 1u);
    a.reserve(2); // never shrinks
    EXPECT_GE(a.capacity(), 5u);
    a.reserve(50);
    EXPECT_EQ(a.capacity(), 50u);
    a.assign(4, 7.0);
    EXPECT_EQ(contents(a), (std::vector<double>{7, 7, 7, 7}));
    ZkArray<int *> pointers;
    pointers.resize(2);
    EXPECT_EQ(pointers[0], nullptr);
}

TEST(ZkArray, PointerHelpersAddUniqueRemoveAndDeleteAll)
{
    ZkArray<int *> a;
    int *p = new int(1);
    int *q = new int(2);
    EXPECT_TRUE(a.addUnique(p));
    EXPECT_FALSE(a.addUnique(p));
    EXPECT_TRUE(a.addUnique(q));
    a.push_back(p);
    // [p,q,p] becomes [q,p]. Afterwards each pointer appears once, so deleteAll frees each int
    // once.
    EXPECT_TRUE(a.remove(p)); // first occurrence only
    EXPECT_EQ(contents(a), (std::vector<int *>{q, p}));
    int r = 0;
    EXPECT_FALSE(a.remove(&r));
    Zk::deleteAll(a); // ASan reports a leak or double free otherwise
    EXPECT_TRUE(a.empty());
}

int gCreates = 0;
void *(*gOldCreate)(size_t) = nullptr;
// Counts the call and forwards it to the allocator that was installed before, so the storage stays
// real.
void *countingCreate(size_t size)
{
    ++gCreates;
    return gOldCreate(size);
}
// Always fails, as when memory is exhausted.
void *failingCreate(size_t) { return nullptr; }

TEST(ZkArray, StorageComesFromTheMemoryHooksAndFailureLeavesArrayIntact)
{
    gCreates = 0;
    gOldCreate = KaMemoryAPI.create;
    KaMemoryAPI.create = countingCreate;
    {
        ZkArray<int> a;
        for (int i = 0; i < 12; ++i)
            a.push_back(i);
        // Twelve pushes allocate six times, once for each capacity step up to 17.
        EXPECT_EQ(gCreates, 6);
        KaOutputFunction oldSink = KaSetWarningOutput([](int, const char *) {});
        KaMemoryAPI.create = failingCreate;
        // Capacity 17 holds 12 elements, so five of these pushes fit and the rest fail. The
        // 20-element insert then fails as a whole. The silenced warning output keeps the run
        // quiet.
        for (int i = 0; i < 10; ++i)
            a.push_back(99);
        a.insert(a.begin(), 20, 5);
        KaMemoryAPI.create = countingCreate;
        KaSetWarningOutput(oldSink);
        EXPECT_EQ(a.size(), 17u); // filled the room there was, then stopped
        EXPECT_EQ(a[0], 0);
        EXPECT_EQ(a[11], 11);
    }
    // Restored after the inner scope, so the array is destroyed while the hook is still in place.
    KaMemoryAPI.create = gOldCreate;
}

// Counts whose byte size would wrap size_t are refused with a warning; the
// array keeps what it had (a wrapped size would allocate a tiny block and then
// write the whole count into it).
TEST(ZkArray, CountsBeyondAddressableMemoryAreRefusedAndLeaveArrayIntact)
{
    // The variable is static so that the captureless lambda can reach it, and a captureless lambda
    // converts to the plain function pointer that KaSetWarningOutput takes.
    static std::string warnings;
    warnings.clear();
    KaOutputFunction oldSink = KaSetWarningOutput([](int, const char *text) { warnings += text; });
    // Read through a volatile, as a count from a file would be: constants of
    // this size make the compiler warn about the loops it then cannot rule out.
    volatile size_t all = static_cast<size_t>(-1);
    const size_t huge = all / sizeof(double) + 2; // * 8 wraps to 8

    // The constructor refuses the count and leaves an empty array with no storage.
    ZkArray<double> constructed(huge, 1.0);
    EXPECT_EQ(constructed.size(), 0u);
    EXPECT_EQ(constructed.data(), nullptr);

    ZkArray<double> a(3, 2.0);
    a.reserve(huge);
    EXPECT_EQ(a.capacity(), 3u);
    // With a 64-bit size_t, 3 + (2^64 − 2) wraps to 1. The insert must detect this rather than
    // treat it as a small size.
    a.insert(a.end(), all - 1, 4.0); // 3 + count wraps
    a.resize(huge);
    a.assign(huge, 5.0);
    KaSetWarningOutput(oldSink);

    EXPECT_EQ(a.capacity(), 3u);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[2], 2.0);
    // Each refused operation is named in its warning text.
    EXPECT_NE(warnings.find("ZkArray::assign"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("ZkArray::reserve"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("ZkArray::insert"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("do not fit"), std::string::npos) << warnings;
}

TEST(ZkFixedArray, ViewsCallerElementsAndCopiesOnlyTheView)
{
    double values[4] = {1, 2, 3, 4};
    // The view points at values and owns nothing. A copy of it writes through to the same memory,
    // as the check of values[1] shows.
    Zk::ZkFixedArray<double> view(values, values + 4);
    Zk::ZkFixedArray<double> copy = view;
    copy[1] = 20;
    EXPECT_EQ(values[1], 20);
    EXPECT_EQ(copy.size(), 4u);
    EXPECT_EQ(Zk::ZkFixedArray<double>(values + 3, values).size(), 0u); // reversed bounds: empty
    EXPECT_TRUE(Zk::ZkFixedArray<double>().empty());
}

TEST(ZkString, CopiesWholeAndCutsOverlongText)
{
    Zk::ZkString<8> s("abc");
    Zk::ZkString<8> t = s;
    EXPECT_TRUE(t == "abc");
    // A ZkString<8> keeps at most 7 characters, plus the terminator.
    EXPECT_EQ(Zk::ZkString<8>("abcdefghijk").c_str(), std::string("abcdefg"));
    EXPECT_TRUE(Zk::ZkString<8>(nullptr).empty());
    // The source lies inside the destination's own buffer. The expected "bc" shows that it is read
    // correctly although the two overlap.
    s = s.c_str() + 1; // overlapping source
    EXPECT_TRUE(s == "bc");
    EXPECT_FALSE(s == "BC");
    EXPECT_EQ(Zk::ZkString<512>::capacity(), 512u);
}

} // namespace

} // namespace test_array
