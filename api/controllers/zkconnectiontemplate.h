#ifndef ZKCONNECTIONTEMPLATE_H
#define ZKCONNECTIONTEMPLATE_H

#include "api/foundation/zkid.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

class ZkCompositeController;
class ZkControllerBase;
class ZkControllerTemplate;

// The recipe of one connection between two controllers, kept by the full
// identifiers of the two ports rather than by pointers, so that the same
// wiring can be made between another pair of controllers of the same kinds.
// A controller template holds an array of them.
class ZkConnectionTemplate {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Which of the two controllers given to apply and remove is the source.
    enum eConnectionTemplateType {
        kFirstToSecond = 0,   // the first controller's output to the second's input
        kSecondToFirst = 1    // the second controller's output to the first's input
    };

    // Empty identifiers, not feedback, type 0, no owner.
    ZkConnectionTemplate() {}
    // No owner.
    ZkConnectionTemplate(const ZkID &sourceId, const ZkID &sinkId, bool feedback, eConnectionTemplateType type)
        : mSourceID(sourceId), mSinkID(sinkId), mFeedback(feedback), mType(type)
    {
    }
    virtual ~ZkConnectionTemplate() {}

    // Equal identifiers, feedback flags and types; the owner is not compared.
    bool operator==(const ZkConnectionTemplate &other) const;
    bool operator!=(const ZkConnectionTemplate &other) const { return !(*this == other); }

    const ZkID &getSourceID() const { return mSourceID; }
    const ZkID &getSinkID() const { return mSinkID; }
    eConnectionTemplateType getType() const { return mType; }
    bool isFeedback() const { return mFeedback; }
    void setFeedback(bool feedback) { mFeedback = feedback; }
    ZkControllerTemplate *getOwner() const { return mOwner; }
    void setOwner(ZkControllerTemplate *owner) { mOwner = owner; }

    // Connects, in composite, the output whose full identifier is the source
    // identifier to the input whose full identifier is the sink identifier:
    // type 0 from first's outputs to second's inputs, type 1 from second's
    // outputs to first's inputs (exact identifiers; parameters are never
    // searched). The new connection copies the source's value at once. A
    // port that is not found warns "ZkConnectionTemplate::apply: Could not
    // connect <source controller>.<source id> to <sink controller>.<sink
    // id>. " and connects nothing; so do null arguments. Any other type does
    // nothing.
    void apply(ZkControllerBase *first, ZkControllerBase *second, ZkCompositeController *composite) const;
    // Destroys the first connection of composite, in its order, that runs
    // between the two identifiers and between the two controllers in this
    // template's direction; nothing (and no message) when none does.
    void remove(ZkControllerBase *first, ZkControllerBase *second, ZkCompositeController *composite) const;

private:
    ZkID mSourceID;
    ZkID mSinkID;
    bool mFeedback = false;
    eConnectionTemplateType mType = kFirstToSecond;
    ZkControllerTemplate *mOwner = nullptr;
};

} // namespace Zk

#endif
