#include "api/collision/zkcontacthistory.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "api/collision/zkbridge.h"
#include "api/foundation/zkmessages.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtworldorder.h"

namespace Zk {

namespace {

// A contact's place: its pair (index into the history's pairs) and its place
// in the pair's chain.
struct HistoryPlace {
    const LokdBaseConstraint *record;
    int pair;
    int index;
};

template <typename T> bool historyLess(const T *a, const T *b) { return std::less<const T *>()(a, b); }

// The collision pairs that hold an enabled contact of the world, sorted by
// address, each once. False when memory runs out.
bool historyPairs(LokdWorldID world, ZkArray<LokcModelPair *> &out)
{
    out.clear();
    for (LokdBaseConstraint *c = world->constraints; c; c = c->next) {
        LokdContact *k = KdtContactFromConstraint(c);
        if (!k || !k->owner)
            continue;
        const size_t before = out.size();
        out.push_back(static_cast<LokcModelPair *>(k->owner));
        if (out.size() != before + 1)
            return false;
    }
    std::sort(out.begin(), out.end(), historyLess<LokcModelPair>);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

bool historyHas(const ZkArray<const void *> &sorted, const void *p)
{
    return std::binary_search(sorted.begin(), sorted.end(), p, historyLess<void>);
}

void historyWhere(const LokdBody *b, KaVector3 out)
{
    for (int j = 0; j < 3; ++j)
        out[j] = b ? b->transform[12 + j] : 0.0;
}

// A present body (or the world) at a saved position: the restore sets the
// transforms anew, rounding included, so within a nanometre.
bool historyInPlace(const LokdBody *present, const KaVector3 at)
{
    if (!present)
        return true;
    for (int j = 0; j < 3; ++j)
        if (!(std::fabs(present->transform[12 + j] - at[j]) <= 1e-9 * (1.0 + std::fabs(at[j]))))
            return false;
    return true;
}

void historyDestroyContact(LokdContact *c)
{
    KdtConstraintDisable(&c->header);
    KdtContactDestroy(&c->header);
}

} // namespace

void ZkContactHistory::clear()
{
    mPairs.clear();
    mContacts.clear();
    mOrder.clear();
    mBodies.clear();
}

void ZkContactHistory::capture(LokdWorldID world, LokcSpace space)
{
    clear();
    if (!world || !space)
        return;
    if (!captureInto(world, space)) {
        ZkWarning(0, "ZkContactHistory::capture: out of memory; the contacts' history is not kept.\n");
        clear();
    }
}

bool ZkContactHistory::captureInto(LokdWorldID world, LokcSpace)
{
    ZkArray<LokcModelPair *> pairs;
    if (!historyPairs(world, pairs))
        return false;
    ZkArray<HistoryPlace> placed;
    for (size_t p = 0; p < pairs.size(); ++p) {
        LokcModelPair *pair = pairs[p];
        Pair record = {pair->model1, pair->model2, {}, mContacts.size(), 0, LokcModelPairGetWasIntersecting(pair)};
        historyWhere(ZkBridge::getModelBody(pair->model1), record.at[0]);
        historyWhere(ZkBridge::getModelBody(pair->model2), record.at[1]);
        for (LokdContact *c = KdtContactFromConstraint(static_cast<LokdConstraintID>(pair->userData)); c;
             c = c->next) {
            LokdContactHistory history;
            KdtContactGetHistory(&c->header, &history);
            const size_t before = mContacts.size();
            mContacts.push_back(history);
            placed.push_back(HistoryPlace{&c->header, static_cast<int>(p), record.count});
            if (mContacts.size() != before + 1 || placed.size() != mContacts.size())
                return false;
            ++record.count;
        }
        const size_t before = mPairs.size();
        mPairs.push_back(record);
        if (mPairs.size() != before + 1)
            return false;
    }
    std::sort(placed.begin(), placed.end(),
              [](const HistoryPlace &a, const HistoryPlace &b) { return historyLess(a.record, b.record); });

    for (LokdBaseConstraint *c = world->constraints; c; c = c->next) {
        Entry entry = {c, -1, -1, {c->body[0], c->body[1]}, {}};
        historyWhere(c->body[0], entry.at[0]);
        historyWhere(c->body[1], entry.at[1]);
        if (KdtContactFromConstraint(c)) {
            const HistoryPlace *at = std::lower_bound(placed.begin(), placed.end(), c, [](const HistoryPlace &a, const void *r) {
                return historyLess<void>(a.record, r);
            });
            if (at != placed.end() && at->record == c)
                entry = Entry{nullptr, at->pair, at->index, {nullptr, nullptr}, {}};
        }
        const size_t before = mOrder.size();
        mOrder.push_back(entry);
        if (mOrder.size() != before + 1)
            return false;
    }
    for (LokdBody *b = world->enabledBodies; b; b = b->enabledNext) {
        const size_t before = mBodies.size();
        Body body = {b, b->enabledTime, {}};
        historyWhere(b, body.at);
        mBodies.push_back(body);
        if (mBodies.size() != before + 1)
            return false;
    }
    return true;
}

void ZkContactHistory::restore(LokdWorldID world, LokcSpace space) const
{
    if (!world || !space || empty())
        return;

    // The models in the space now: a saved pair whose models are not all
    // among them is not looked up (its records may be gone).
    ZkArray<const void *> models;
    LokcSpaceModelIterator it;
    LokcSpaceModelIteratorInit(&it);
    for (LokcModel *m = nullptr; LokcSpaceModelIteratorNext(space, &it, &m) && m;)
        models.push_back(m);
    std::sort(models.begin(), models.end(), historyLess<void>);

    ZkArray<LokcModelPair *> present;
    ZkArray<LokdConstraintID> records(mContacts.size(), nullptr);
    ZkArray<const void *> given;
    if (!historyPairs(world, present) || records.size() != mContacts.size()) {
        ZkWarning(0, "ZkContactHistory::restore: out of memory; the contacts stay as made anew.\n");
        return;
    }

    // The saved bodies by address (with their places in the saved order),
    // for the bodies present.
    ZkArray<HistoryBody> saved;
    for (size_t i = 0; i < mBodies.size(); ++i)
        saved.push_back(HistoryBody{&mBodies[i], i});
    std::sort(saved.begin(), saved.end(),
              [](const HistoryBody &a, const HistoryBody &b) { return historyLess(a.saved->body, b.saved->body); });
    auto savedBody = [&saved](const LokdBody *present) -> const HistoryBody * {
        const HistoryBody *at =
            std::lower_bound(saved.begin(), saved.end(), present,
                             [](const HistoryBody &a, const LokdBody *r) { return historyLess(a.saved->body, r); });
        return at != saved.end() && at->saved->body == present ? at : nullptr;
    };
    // A present body whose place the history knows: the world, one that does
    // not move by itself, or an enabled one saved where it stands.
    auto known = [&savedBody](const LokdBody *present) {
        if (!present || !KdtBodyIsDynamic(const_cast<LokdBody *>(present)))
            return true;
        const HistoryBody *b = savedBody(present);
        return b && historyInPlace(present, b->saved->at);
    };

    for (size_t p = 0; p < mPairs.size(); ++p) {
        const Pair &pairSaved = mPairs[p];
        if (!historyHas(models, pairSaved.model1) || !historyHas(models, pairSaved.model2))
            continue;
        LokcModelPair *pair = LokcSpaceGetModelPair(pairSaved.model1, pairSaved.model2);
        if (!pair || pair->model1 != pairSaved.model1 || pair->model2 != pairSaved.model2)
            continue;
        LokdBody *o1 = ZkBridge::getModelBody(pair->model1);
        LokdBody *o2 = ZkBridge::getModelBody(pair->model2);
        LokdBody *r1 = ZkBridge::getMergeRootBody(o1);
        LokdBody *r2 = ZkBridge::getMergeRootBody(o2);
        if ((!r1 && !r2) || !historyInPlace(o1, pairSaved.at[0]) || !historyInPlace(o2, pairSaved.at[1]))
            continue;
        given.push_back(pair);
        LokdContact *reuse = KdtContactFromConstraint(static_cast<LokdConstraintID>(pair->userData));
        LokdContact *first = nullptr, *last = nullptr;
        for (int k = 0; k < pairSaved.count; ++k) {
            LokdContact *c = reuse;
            if (c) {
                reuse = c->next;
                if (c->header.body[0] != r1 || c->header.body[1] != r2) {
                    KdtConstraintDisable(&c->header);
                    LokdContactSetBodies(&c->header, r1, r2);
                }
            } else {
                c = KdtContactFromConstraint(KdtContactCreate(world));
                if (!c) {
                    ZkWarning(0, "ZkContactHistory::restore: contact pool too small; %d of the pair's %d contacts "
                                 "come back.\n",
                              k, pairSaved.count);
                    break;
                }
                LokdContactSetBodies(&c->header, r1, r2);
            }
            KdtContactSetHistory(&c->header, &mContacts[pairSaved.first + static_cast<size_t>(k)]);
            c->anchorFrame[0] = r1 ? r1->transform : nullptr;
            c->anchorFrame[1] = r2 ? r2->transform : nullptr;
            c->pairBody[0] = o1;
            c->pairBody[1] = o2;
            c->owner = pair;
            c->next = nullptr;
            if (last)
                last->next = c;
            else
                first = c;
            last = c;
            records[pairSaved.first + static_cast<size_t>(k)] = &c->header;
        }
        while (reuse) {
            LokdContact *next = reuse->next;
            historyDestroyContact(reuse);
            reuse = next;
        }
        pair->userData = first ? &first->header : nullptr;
        LokcModelPairSetWasIntersecting(pair, pairSaved.touching);
    }

    // Pairs that touch now but held no contact when the history was taken.
    std::sort(given.begin(), given.end(), historyLess<void>);
    for (LokcModelPair *pair : present) {
        if (historyHas(given, pair) || !known(ZkBridge::getModelBody(pair->model1)) ||
            !known(ZkBridge::getModelBody(pair->model2)))
            continue;
        for (LokdContact *c = KdtContactFromConstraint(static_cast<LokdConstraintID>(pair->userData)); c;) {
            LokdContact *next = c->next;
            historyDestroyContact(c);
            c = next;
        }
        pair->userData = nullptr;
        LokcModelPairSetWasIntersecting(pair, 0);
    }

    // The orders, of what stands where it stood.
    ZkArray<const void *> enabled;
    for (LokdBaseConstraint *c = world->constraints; c; c = c->next)
        enabled.push_back(c);
    std::sort(enabled.begin(), enabled.end(), historyLess<void>);
    ZkArray<LokdConstraintID> order;
    for (const Entry &e : mOrder) {
        LokdConstraintID c = e.constraint;
        if (!c && e.pair >= 0 && static_cast<size_t>(e.pair) < mPairs.size())
            c = records[mPairs[static_cast<size_t>(e.pair)].first + static_cast<size_t>(e.index)];
        else if (c && (!historyHas(enabled, c) || c->body[0] != e.body[0] || c->body[1] != e.body[1] ||
                       !historyInPlace(c->body[0], e.at[0]) || !historyInPlace(c->body[1], e.at[1])))
            c = nullptr;
        if (c)
            order.push_back(c);
    }
    KdtWorldSetEnabledConstraintOrder(world, order.data(), static_cast<int>(order.size()));

    ZkArray<HistoryBody> inPlace;
    for (LokdBody *b = world->enabledBodies; b; b = b->enabledNext) {
        const HistoryBody *s = savedBody(b);
        if (s && historyInPlace(b, s->saved->at)) {
            inPlace.push_back(*s);
            if (s->saved->enabledTime >= 0)
                b->enabledTime = s->saved->enabledTime;
        }
    }
    std::sort(inPlace.begin(), inPlace.end(),
              [](const HistoryBody &a, const HistoryBody &b) { return a.index < b.index; });
    ZkArray<LokdBody *> bodies;
    for (const HistoryBody &b : inPlace)
        bodies.push_back(b.saved->body);
    KdtWorldSetEnabledBodyOrder(world, bodies.data(), static_cast<int>(bodies.size()));
}

} // namespace Zk
