/*
 * Tests controller templates, which record the connections between two controllers of a composite
 * and recreate them between another pair, and the composite's store of templates by id.
 * TemplateScene puts four PortControllers into one composite. The first test takes a template from
 * a and b, applies it to c and d, then applies it again and removes it once. The second builds a
 * template by hand from port ids that cannot connect and checks the warnings. The third covers the
 * composite's store: duplicate ids, who owns each copy, lookup by controller and removal.
 */
#include "composite_support.h"

using namespace Zk;

namespace test_controllertemplates {

using Templates = ControllerTest;

// Four children of one composite: a template is taken from (a, b) and applied
// to (c, d).
struct TemplateScene {
    TemplateScene()
    {
        // The four raw pointers are handed to the composite; the scene never deletes them itself.
        for (PortController *p : {a, b, c, d})
            composite.addController(p);
    }
    // Only the first letter of kind is tested: 'O' selects an output, anything else an input. The
    // result is the port field's full id, which a template entry stores as its source or sink.
    static ZkID portID(PortController *p, const char *kind, const char *name)
    {
        return kind[0] == 'O' ? p->getOutput(ZkID(name)).getField()->getFullID()
                              : p->getInput(ZkID(name)).getField()->getFullID();
    }
    TestComposite composite;
    PortController *a = new PortController("A");
    PortController *b = new PortController("B");
    PortController *c = new PortController("C");
    PortController *d = new PortController("D");
};

TEST_F(Templates, TakenFromTwoControllersItRewiresAnotherPairTheSameWay)
{
    TemplateScene s;
    // The a-to-b link is made twice and c-to-a once, yet the template ends with two entries. So
    // the duplicate gives one entry, and a link with an end outside the pair is not taken.
    s.composite.createConnection(s.a->getOutput(ZkID("Out")), s.b->getInput(ZkID("In")), false);
    s.composite.createConnection(s.a->getOutput(ZkID("Out")), s.b->getInput(ZkID("In")), false);   // same link
    s.composite.createConnection(s.b->getOutput(ZkID("Finished")), s.a->getInput(ZkID("Enable")), true);
    s.composite.createConnection(s.c->getOutput(ZkID("Out")), s.a->getInput(ZkID("In")), false);   // ignored

    // The type id comes from the controllers' class, so the template carries "PortController".
    const ZkControllerTemplate t = ZkControllerTemplate::createFromControllers(ZkID("t"), *s.a, *s.b, s.composite);
    EXPECT_EQ(t.getTypeId(), ZkID("PortController"));
    const ZkArray<ZkConnectionTemplate> &links = t.getConnectionTemplates();
    ASSERT_EQ(links.size(), 2u);
    // Entries keep direction relative to the pair: a was passed first, so a-to-b is kFirstToSecond
    // and the feedback link b-to-a is kSecondToFirst.
    EXPECT_EQ(links[0].getType(), ZkConnectionTemplate::kFirstToSecond);
    EXPECT_FALSE(links[0].isFeedback());
    EXPECT_EQ(links[1].getType(), ZkConnectionTemplate::kSecondToFirst);
    EXPECT_TRUE(links[1].isFeedback());
    // Each connection template points back at the template that holds it.
    EXPECT_EQ(links[0].getOwner(), &t);

    // apply copies the source's value at once.
    s.c->out = 9;
    // New connections are appended, so the two made by the apply sit at indices before and before
    // + 1.
    const int before = s.composite.getConnectionCount();
    // With c first and d second, kFirstToSecond becomes c-to-d and kSecondToFirst becomes d-to-c,
    // and each keeps its feedback flag.
    s.composite.connectController(t, s.c, s.d);
    ASSERT_EQ(s.composite.getConnectionCount(), before + 2);
    const ZkConnection *forward = s.composite.getConnection(before);
    const ZkConnection *backward = s.composite.getConnection(before + 1);
    EXPECT_EQ(forward->getSourceController(), s.c);
    EXPECT_EQ(forward->getSinkField(), &s.d->in);
    EXPECT_FALSE(forward->isFeedback());
    EXPECT_EQ(backward->getSourceController(), s.d);
    EXPECT_EQ(backward->getSinkController(), s.c);
    EXPECT_TRUE(backward->isFeedback());
    // No frame step runs between the apply and this check, so the 9 reached d while the connection
    // was being made.
    EXPECT_EQ(s.d->in.getValue(), 9);

    // Two applies, one remove: one pair of links is left.
    s.composite.connectController(t, s.c, s.d);
    s.composite.disconnectController(t, s.c, s.d);
    EXPECT_EQ(s.composite.getConnectionCount(), before + 2);
}

TEST_F(Templates, MissingPortsWarnNamingTheSourceControllerFirst)
{
    formatted_capture::MessageCapture capture;
    TemplateScene s;
    // A template built by hand, with id t and type PortController. Each addConnection takes a
    // source id, a sink id, the feedback flag and which controller of the pair is the source.
    ZkControllerTemplate t(ZkID("t"), ZkID("PortController"));
    // With kSecondToFirst, the source id is resolved on the second controller b and the sink id on
    // the first controller a. That is why the warning names B first.
    t.addConnection(ZkID("ControllerFields.Outputs.Nope"), TemplateScene::portID(s.a, "I", "In"), false,
                    ZkConnectionTemplate::kSecondToFirst);
    // A parameter is never searched, so a parameter id never connects.
    t.addConnection(TemplateScene::portID(s.a, "O", "Out"), s.a->gain.getFullID(), false,
                    ZkConnectionTemplate::kFirstToSecond);
    // Neither entry connects. Only the first one warns; the parameter entry fails without a
    // message, so the two warnings checked below are both from this apply.
    t.apply(s.a, s.b, &s.composite);
    EXPECT_EQ(s.composite.getConnectionCount(), 0);
    ASSERT_EQ(capture.warnings.size(), 2u);
    EXPECT_EQ(capture.warnings[0],
              "ZkConnectionTemplate::apply: Could not connect B.ControllerFields.Outputs.Nope to "
              "A.ControllerFields.Inputs.In. \n");
    t.remove(s.a, s.b, &s.composite);   // nothing to remove: silent
    EXPECT_EQ(capture.warnings.size(), 2u);
}

TEST_F(Templates, CompositeHoldsOneTemplatePerIdAndCopiesOwnTheirLinks)
{
    formatted_capture::MessageCapture capture;
    TestComposite composite;
    ZkControllerTemplate t(ZkID("t"), ZkID("PortController"));
    // The ids s and k name no port. They serve only to test storage and equality.
    t.addConnection(ZkID("s"), ZkID("k"), false, ZkConnectionTemplate::kFirstToSecond);
    ZkControllerTemplate other(ZkID("u"), ZkID("Other"));
    other.addConnection(ZkID("s"), ZkID("k"), false, ZkConnectionTemplate::kFirstToSecond);
    // Equality ignores the owner.
    EXPECT_TRUE(t.getConnectionTemplates()[0] == other.getConnectionTemplates()[0]);

    composite.addTemplate(t);
    // The second add of id t is refused with the one warning checked below. Template other has id
    // u, so it is stored, for a count of 2.
    composite.addTemplate(t);
    composite.addTemplate(other);
    ASSERT_EQ(composite.getControllerTemplateCount(), 2);
    EXPECT_EQ(capture.warnings,
              std::vector<std::string>{"ZkCompositeController::addTemplate: Template with name t already exists. \n"});
    const ZkControllerTemplate *held = composite.getControllerTemplateById(ZkID("t"));
    ASSERT_NE(held, nullptr);
    // The composite holds its own copy. That copy's entries point at the copy, while t's entries
    // still point at t.
    EXPECT_EQ(held->getOwner(), &composite);
    EXPECT_EQ(held->getConnectionTemplates()[0].getOwner(), held);
    EXPECT_EQ(t.getConnectionTemplates()[0].getOwner(), &t);

    PortController probe("p");
    // Only templates whose type id matches the probe's class are returned: t with PortController,
    // not other with "Other".
    ZkArray<ZkControllerTemplate> mine = composite.getControllerTemplates(probe);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].getId(), ZkID("t"));

    // Removal goes by id. The first call removes t and the second warns, which leaves only other.
    composite.removeTemplate(t);
    composite.removeTemplate(t);
    EXPECT_EQ(composite.getControllerTemplateCount(), 1);
    EXPECT_EQ(capture.warnings.back(),
              "ZkCompositeController::removeTemplate: Template with name t doesn't exist. \n");
}

} // namespace test_controllertemplates
