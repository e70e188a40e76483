// Fields and containers when memory runs out: a field its container could
// not list belongs to nobody and must not be handed out; a full identifier
// that cannot be stored must not send a field and its container asking each
// other for theirs without end.

#include <gtest/gtest.h>

#include <string>

#include "api/data/zkcontainer.h"
#include "api/data/zkfield.h"
#include "api/data/zkpredeclaredfield.h"
#include "robustness/failing_hooks.h"

namespace test_container_memory {

namespace {

using failing_hooks::FailingHooks;
using failing_hooks::Messages;
using failing_hooks::Mode;
using Zk::ZkID;
using Zk::ZkData::Container;
using Zk::ZkData::Field;
using Zk::ZkData::FieldBase;
using Zk::ZkData::PredeclaredField;

bool lists(const Container &container, const FieldBase *field)
{
    for (const FieldBase *child : container.getChildren())
        if (child == field)
            return true;
    return false;
}

// A small tree (a root, a group in it, a predeclared field wrapping a clone
// of an int field, a clone of that field, a clone of the whole tree) and the
// full identifiers of its deepest fields, with every allocation failing in
// turn (once, then from there on). What the containers hand back is listed
// where it says it is; what they could not list is gone; the full
// identifiers are right or not there (ZkID::INVALID) and never built on an
// ancestor's that is missing; nothing is left once the tree is gone.
TEST(ContainerMemory, WhatCannotBeListedOrNamedIsNeitherHandedOutNorKept)
{
    for (Mode mode : {Mode::kOnce, Mode::kFromOn}) {
        SCOPED_TRACE(mode == Mode::kOnce ? "once" : "from there on");
        bool reached = true;
        for (long n = 1; reached; ++n) {
            SCOPED_TRACE(n);
            FailingHooks hooks(n, mode);
            {
                Messages messages;
                Container root(ZkID("UserData"), nullptr);
                Container group(ZkID("group"), &root);
                const Field<int> index(3, ZkID("Index"), nullptr);
                PredeclaredField predeclared(ZkID("p"), &group);
                if (predeclared.copyValue(index)) {
                    ASSERT_EQ(predeclared.getChildren().size(), 1u);
                    EXPECT_EQ(predeclared.getChildren()[0]->getParent(), &predeclared);
                }
                FieldBase *clone = index.clone(&group);
                if (clone) {
                    EXPECT_EQ(clone->getParent(), &group);
                    EXPECT_TRUE(lists(group, clone));
                    EXPECT_TRUE(clone->isDeletable());
                }
                const std::string full = clone ? clone->getFullID().c_str() : "";
                if (clone && !full.empty()) {
                    EXPECT_TRUE(full == "UserData.group.Index" || full == "group.Index") << full;
                }
                FieldBase *copy = root.clone(nullptr);
                if (copy) {
                    EXPECT_EQ(copy->getChildren().size(), root.getChildren().size());
                    delete copy;
                }
                // A new name recomputes the subtree's identifiers; one that
                // cannot be stored leaves the children theirs.
                group.setID(ZkID("renamed"));
                if (clone) {
                    const std::string renamed = clone->getFullID().c_str();
                    EXPECT_TRUE(renamed.empty() || renamed.rfind(".Index") == renamed.size() - 6) << renamed;
                }
            }
            EXPECT_EQ(hooks.liveBlocks(), 0u);
            reached = hooks.failed();
        }
    }
}

} // namespace

} // namespace test_container_memory
