#include "api/collision/zkcontacthistory.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "api/collision/zkbridge.h"
#include "api/foundation/zkmessages.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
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

// The geometry types of a pair's models and their offsets in their bodies.
void historyDescribe(const LokcModelPair *pair, int type[2], KaVector3 offset[2])
{
    const LokcModel *m[2] = {pair->model1, pair->model2};
    for (int k = 0; k < 2; ++k) {
        type[k] = m[k]->mGeometry ? m[k]->mGeometry->mID : -1;
        for (int j = 0; j < 3; ++j)
            offset[k][j] = m[k]->mRelTM ? m[k]->mRelTM[12 + j] : 0.0;
    }
}

// Where a model is (its body's place, or its own without a body), its
// geometry type and its offset in its body.
void historyModel(LokcModel *m, bool *hasBody, KaVector3 at, int *type, KaVector3 offset)
{
    const LokdBody *b = ZkBridge::getModelBody(m);
    *hasBody = b != nullptr;
    *type = m->mGeometry ? m->mGeometry->mID : -1;
    for (int j = 0; j < 3; ++j) {
        at[j] = b ? b->transform[12 + j] : (m->mGlobalTM ? m->mGlobalTM[12 + j] : 0.0);
        offset[j] = m->mRelTM ? m->mRelTM[12 + j] : 0.0;
    }
}

bool historySamePlace(const KaVector3 a, const KaVector3 b)
{
    for (int j = 0; j < 3; ++j)
        if (!(std::fabs(a[j] - b[j]) <= 1e-9 * (1.0 + std::fabs(b[j]))))
            return false;
    return true;
}

// The space's pairs in walk order; false when memory runs out.
bool historyListPairs(LokcSpace space, ZkArray<LokcModelPair *> &out)
{
    const int n = LokcSpaceListPairs(space, nullptr, 0);
    out.resize(static_cast<size_t>(n));
    if (out.size() != static_cast<size_t>(n))
        return false;
    return n == 0 || LokcSpaceListPairs(space, out.data(), n) == n;
}

// A saved record by the x of its place.
struct HistoryKey {
    KaReal x;
    long index;
};

bool historyKeyLess(const HistoryKey &a, const HistoryKey &b) { return a.x != b.x ? a.x < b.x : a.index < b.index; }

// Saved records 0 to n - 1 by the x of their places, x(i), sorted, into
// empty keys; none of them taken. False when memory runs out.
template <typename X> bool historyKeys(size_t n, X x, ZkArray<HistoryKey> &keys, ZkArray<char> &taken)
{
    for (size_t i = 0; i < n; ++i)
        keys.push_back(HistoryKey{x(i), static_cast<long>(i)});
    taken.insert(taken.end(), n, static_cast<char>(0));
    if (keys.size() != n || taken.size() != n)
        return false;
    std::sort(keys.begin(), keys.end(), historyKeyLess);
    return true;
}

// The saved record for a present one at x: of the records not taken whose
// places lie within the tolerance of historyInPlace, those fits() rates 2
// (the very record) before those it rates 1 (another at the same place),
// and the first saved of them; -1 when fits() rates them all 0.
template <typename Fits>
long historyFind(const ZkArray<HistoryKey> &keys, const ZkArray<char> &taken, KaReal x, Fits fits)
{
    const KaReal tolerance = 2e-9 * (1.0 + std::fabs(x));
    const HistoryKey *k = std::lower_bound(keys.begin(), keys.end(), HistoryKey{x - tolerance, -1}, historyKeyLess);
    long best = -1;
    int rating = 0;
    for (; k != keys.end() && k->x <= x + tolerance; ++k) {
        if (taken[static_cast<size_t>(k->index)])
            continue;
        const int r = fits(k->index);
        if (r > rating || (r == rating && r > 0 && k->index < best)) {
            rating = r;
            best = k->index;
        }
    }
    return best;
}

// A present record matched to saved record i; false when memory runs out.
template <typename Match> bool historyAdd(ZkArray<Match> &out, const void *present, long i)
{
    const size_t before = out.size();
    out.push_back(Match{present, i});
    return out.size() == before + 1;
}

// Saved record i taken by a present record: marked taken, the match added.
// False when memory runs out.
template <typename Match> bool historyTake(ZkArray<char> &taken, ZkArray<Match> &out, const void *present, long i)
{
    taken[static_cast<size_t>(i)] = 1;
    return historyAdd(out, present, i);
}

// Matches by the present record's address, for a binary search.
template <typename Match> void historySortByPresent(ZkArray<Match> &matches)
{
    std::sort(matches.begin(), matches.end(),
              [](const Match &a, const Match &b) { return historyLess<void>(a.present, b.present); });
}

// The saved record a present one takes, in matches sorted by
// historySortByPresent; -1 when none.
template <typename Match> long historySaved(const ZkArray<Match> &matches, const void *present)
{
    const Match *at = std::lower_bound(matches.begin(), matches.end(), present,
                                       [](const Match &h, const void *r) { return historyLess<void>(h.present, r); });
    return at != matches.end() && at->present == present ? at->saved : -1;
}

void historyDestroyContact(LokdContact *c)
{
    KdtConstraintDisable(&c->header);
    KdtContactDestroy(&c->header);
}

} // namespace

bool ZkContactHistory::alike(const Pair &a, const Pair &b)
{
    for (int k = 0; k < 2; ++k) {
        if (a.hasBody[k] != b.hasBody[k] || a.type[k] != b.type[k])
            return false;
        for (int j = 0; j < 3; ++j)
            if (!(std::fabs(a.offset[k][j] - b.offset[k][j]) <= 1e-12 * (1.0 + std::fabs(a.offset[k][j]))))
                return false;
    }
    return true;
}

void ZkContactHistory::clear()
{
    mModels.clear();
    mNear.clear();
    mEnabled.clear();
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
    if (!captureInto(world, space) || !captureSpace(space)) {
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
        const LokdBody *o1 = ZkBridge::getModelBody(pair->model1), *o2 = ZkBridge::getModelBody(pair->model2);
        Pair record = {pair->model1, pair->model2, {}, {o1 != nullptr, o2 != nullptr}, {}, {}, mContacts.size(), 0,
                       LokcModelPairGetWasIntersecting(pair)};
        historyWhere(o1, record.at[0]);
        historyWhere(o2, record.at[1]);
        historyDescribe(pair, record.type, record.offset);
        for (LokdContact *c = KdtContactFromConstraint(static_cast<LokdConstraintID>(pair->userData)); c;
             c = c->next) {
            LokdContactHistory history;
            KdtContactGetHistory(&c->header, &history);
            const size_t before = mContacts.size();
            mContacts.push_back(history);
            mEnabled.push_back(KdtConstraintIsEnabled(&c->header) ? 1 : 0);
            placed.push_back(HistoryPlace{&c->header, static_cast<int>(p), record.count});
            if (mContacts.size() != before + 1 || placed.size() != mContacts.size() ||
                mEnabled.size() != mContacts.size())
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
        Entry entry = {c, -1, -1, c->bclH.typeId, {c->body[0], c->body[1]}, {}};
        historyWhere(c->body[0], entry.at[0]);
        historyWhere(c->body[1], entry.at[1]);
        if (KdtContactFromConstraint(c)) {
            const HistoryPlace *at =
                std::lower_bound(placed.begin(), placed.end(), c,
                                 [](const HistoryPlace &a, const void *r) { return historyLess<void>(a.record, r); });
            if (at != placed.end() && at->record == c)
                entry = Entry{nullptr, at->pair, at->index, c->bclH.typeId, {nullptr, nullptr}, {}};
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

bool ZkContactHistory::captureSpace(LokcSpace space)
{
    LokcSpaceModelIterator it;
    LokcSpaceModelIteratorInit(&it);
    LokcModel *m = nullptr;
    ZkArray<HistoryMatch> byAddress;
    while (LokcSpaceModelIteratorNext(space, &it, &m)) {
        Model record = {m, false, {}, -1, {}, {}, {}};
        if (!m || !LokcSpaceGetModelBounds(m, record.min, record.max))
            continue;
        historyModel(m, &record.hasBody, record.at, &record.type, record.offset);
        const size_t before = mModels.size();
        mModels.push_back(record);
        byAddress.push_back(HistoryMatch{m, static_cast<long>(before)});
        if (mModels.size() != before + 1 || byAddress.size() != mModels.size())
            return false;
    }
    historySortByPresent(byAddress);
    auto indexOf = [&byAddress](const LokcModel *model) { return static_cast<int>(historySaved(byAddress, model)); };
    ZkArray<LokcModelPair *> pairs;
    if (!historyListPairs(space, pairs))
        return false;
    for (LokcModelPair *pair : pairs) {
        const size_t before = mNear.size();
        mNear.push_back(Near{{indexOf(pair->model1), indexOf(pair->model2)}, LokcModelPairGetWasIntersecting(pair)});
        if (mNear.size() != before + 1)
            return false;
    }
    return true;
}

bool ZkContactHistory::matchModels(LokcSpace space, ZkArray<HistoryMatch> &out) const
{
    out.clear();
    ZkArray<HistoryKey> keys;
    ZkArray<char> taken;
    if (!historyKeys(mModels.size(), [this](size_t i) { return mModels[i].at[0]; }, keys, taken))
        return false;
    LokcSpaceModelIterator it;
    LokcSpaceModelIteratorInit(&it);
    LokcModel *m = nullptr;
    while (LokcSpaceModelIteratorNext(space, &it, &m)) {
        if (!m)
            continue;
        Model now = {m, false, {}, -1, {}, {}, {}};
        historyModel(m, &now.hasBody, now.at, &now.type, now.offset);
        const long i = historyFind(keys, taken, now.at[0], [this, &now](long k) {
            const Model &saved = mModels[static_cast<size_t>(k)];
            if (saved.hasBody != now.hasBody || saved.type != now.type || !historySamePlace(now.at, saved.at))
                return 0;
            for (int j = 0; j < 3; ++j)
                if (!(std::fabs(saved.offset[j] - now.offset[j]) <= 1e-12 * (1.0 + std::fabs(saved.offset[j]))))
                    return 0;
            return saved.model == now.model ? 2 : 1;
        });
        if (i >= 0 && !historyTake(taken, out, m, i))
            return false;
    }
    historySortByPresent(out);
    return true;
}

void ZkContactHistory::restoreBounds(LokcSpace space) const
{
    if (!space || mModels.empty())
        return;
    ZkArray<HistoryMatch> models;
    if (!matchModels(space, models)) {
        ZkWarning(0, "ZkContactHistory::restore: out of memory; the contacts stay as made anew.\n");
        return;
    }
    for (const HistoryMatch &h : models) {
        const Model &saved = mModels[static_cast<size_t>(h.saved)];
        LokcSpacePlaceModelBounds(static_cast<LokcModel *>(const_cast<void *>(h.present)), saved.min, saved.max);
    }
}

namespace {

// A saved pair by its models' indices into the saved models, and its index
// into the saved pairs.
struct HistoryNearKey {
    long first;
    long second;
    long index;
};

bool historyNearLess(const HistoryNearKey &a, const HistoryNearKey &b)
{
    return a.first != b.first ? a.first < b.first : a.second < b.second;
}

// The saved pairs whose two models were saved, sorted for historyNearFind.
template <typename Near> void historyNearKeys(const ZkArray<Near> &near, ZkArray<HistoryNearKey> &out)
{
    for (size_t i = 0; i < near.size(); ++i)
        if (near[i].model[0] >= 0 && near[i].model[1] >= 0)
            out.push_back(HistoryNearKey{near[i].model[0], near[i].model[1], static_cast<long>(i)});
    std::sort(out.begin(), out.end(), historyNearLess);
}

// The saved pair of saved models a then b: its index into the saved pairs;
// -1 when none.
long historyNearFind(const ZkArray<HistoryNearKey> &saved, long a, long b)
{
    const HistoryNearKey key = {a, b, -1};
    const HistoryNearKey *at = std::lower_bound(saved.begin(), saved.end(), key, historyNearLess);
    return at != saved.end() && at->first == a && at->second == b ? at->index : -1;
}

} // namespace

void ZkContactHistory::orientPairs(LokcSpace space, const ZkArray<HistoryMatch> &models) const
{
    ZkArray<LokcModelPair *> pairs;
    ZkArray<HistoryNearKey> saved;
    historyNearKeys(mNear, saved);
    if (!historyListPairs(space, pairs))
        return;
    for (LokcModelPair *pair : pairs) {
        const long a = historySaved(models, pair->model1), b = historySaved(models, pair->model2);
        if (a < 0 || b < 0)
            continue;
        // Saved the other way round: the models change places (one geometry
        // type only: a pair of two types takes its pair test's order).
        if (historyNearFind(saved, b, a) < 0)
            continue;
        if (mModels[static_cast<size_t>(a)].type != mModels[static_cast<size_t>(b)].type)
            continue;
        // A pair test's own record is made for its models' order: the pair
        // begins again.
        const bool own = pair->pairData != nullptr;
        if (own)
            LokcGoodbye(pair);
        std::swap(pair->model1, pair->model2);
        if (own)
            LokcHelloWithRequest(pair, pair->request);
    }
}

void ZkContactHistory::orderPairs(LokcSpace space, const ZkArray<HistoryMatch> &models) const
{
    ZkArray<LokcModelPair *> pairs;
    ZkArray<HistoryNearKey> saved;
    historyNearKeys(mNear, saved);
    if (!historyListPairs(space, pairs))
        return;
    // Each present pair by its saved place in the walk; the others after
    // them, in their present order.
    ZkArray<HistoryNearKey> order;
    for (size_t p = 0; p < pairs.size(); ++p) {
        LokcModelPair *pair = pairs[p];
        const long a = historySaved(models, pair->model1), b = historySaved(models, pair->model2);
        long place = static_cast<long>(mNear.size() + p);
        const long at = a >= 0 && b >= 0 ? historyNearFind(saved, a, b) : -1;
        if (at >= 0) {
            place = at;
            LokcModelPairSetWasIntersecting(pair, mNear[static_cast<size_t>(place)].touching);
        }
        order.push_back(HistoryNearKey{place, static_cast<long>(p), -1});
    }
    if (order.size() != pairs.size())
        return;
    std::sort(order.begin(), order.end(), historyNearLess);
    ZkArray<LokcModelPair *> ordered;
    for (const HistoryNearKey &k : order)
        ordered.push_back(pairs[static_cast<size_t>(k.second)]);
    if (ordered.size() == pairs.size())
        LokcSpaceOrderPairs(space, ordered.data(), static_cast<int>(ordered.size()));
}

void ZkContactHistory::restore(LokdWorldID world, LokcSpace space) const
{
    if (!world || !space || empty())
        return;

    ZkArray<HistoryMatch> models;
    if (!matchModels(space, models)) {
        ZkWarning(0, "ZkContactHistory::restore: out of memory; the contacts stay as made anew.\n");
        return;
    }
    orientPairs(space, models);

    // The pairs that hold an enabled contact, then the other pairs of the
    // space: a pair of sleeping parts, not tested by the restore's pass, is
    // given back the contacts it held (it is touched only when a saved pair
    // stood at its place).
    ZkArray<LokcModelPair *> present, others;
    ZkArray<LokdConstraintID> records(mContacts.size(), nullptr);
    if (!historyPairs(world, present) || !historyListPairs(space, others) || records.size() != mContacts.size()) {
        ZkWarning(0, "ZkContactHistory::restore: out of memory; the contacts stay as made anew.\n");
        return;
    }

    // Each enabled body present takes the history saved at its place (the
    // body saved there, whatever record stands there now: a cable's rebuild
    // may lay its parts in each other's places).
    ZkArray<HistoryMatch> bodyOf;
    if (!matchBodies(world, bodyOf)) {
        ZkWarning(0, "ZkContactHistory::restore: out of memory; the contacts stay as made anew.\n");
        return;
    }
    // A present body whose place the history knows: the world, one that does
    // not move by itself, or an enabled one saved where it stands.
    auto known = [&bodyOf](const LokdBody *present) {
        return !present || !KdtBodyIsDynamic(const_cast<LokdBody *>(present)) || historySaved(bodyOf, present) >= 0;
    };

    // Each pair that touches now takes the contacts saved for the pair at its
    // place (its two models' bodies where the saved pair's were, with the
    // same geometry types and offsets in their bodies; the very models
    // first). A pair for which none was saved, both bodies known, touched
    // nothing then and loses what the restore made; one with a body the
    // history does not know keeps it.
    ZkArray<HistoryKey> keys;
    ZkArray<char> taken;
    auto pairX = [this](size_t p) { return mPairs[p].hasBody[0] ? mPairs[p].at[0][0] : mPairs[p].at[1][0]; };
    if (!historyKeys(mPairs.size(), pairX, keys, taken)) {
        ZkWarning(0, "ZkContactHistory::restore: out of memory; the contacts stay as made anew.\n");
        return;
    }
    const size_t withContacts = present.size();
    for (LokcModelPair *pair : others)
        if (!std::binary_search(present.begin(), present.begin() + static_cast<std::ptrdiff_t>(withContacts), pair,
                                historyLess<LokcModelPair>))
            present.push_back(pair);
    for (size_t p = 0; p < present.size(); ++p) {
        LokcModelPair *pair = present[p];
        const bool listedOnly = p >= withContacts;
        LokdBody *o1 = ZkBridge::getModelBody(pair->model1);
        LokdBody *o2 = ZkBridge::getModelBody(pair->model2);
        LokdBody *r1 = ZkBridge::getMergeRootBody(o1);
        LokdBody *r2 = ZkBridge::getMergeRootBody(o2);
        Pair now = {pair->model1, pair->model2, {}, {o1 != nullptr, o2 != nullptr}, {}, {}, 0, 0, 0};
        historyDescribe(pair, now.type, now.offset);
        const long found = historyFind(keys, taken, o1 ? o1->transform[12] : (o2 ? o2->transform[12] : 0.0),
                                       [this, &now, o1, o2](long k) {
                                           const Pair &saved = mPairs[static_cast<size_t>(k)];
                                           if (!alike(saved, now) || !historyInPlace(o1, saved.at[0]) ||
                                               !historyInPlace(o2, saved.at[1]))
                                               return 0;
                                           return saved.model1 == now.model1 && saved.model2 == now.model2 ? 2 : 1;
                                       });
        if (found < 0) {
            if (listedOnly || !known(o1) || !known(o2))
                continue;
            for (LokdContact *c = KdtContactFromConstraint(static_cast<LokdConstraintID>(pair->userData)); c;) {
                LokdContact *next = c->next;
                historyDestroyContact(c);
                c = next;
            }
            pair->userData = nullptr;
            LokcModelPairSetWasIntersecting(pair, 0);
            continue;
        }
        taken[static_cast<size_t>(found)] = 1;
        const Pair &pairSaved = mPairs[static_cast<size_t>(found)];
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
            // A pair of sleeping parts keeps its contacts in the world.
            if (mEnabled[pairSaved.first + static_cast<size_t>(k)])
                KdtConstraintEnable(&c->header);
            else
                KdtConstraintDisable(&c->header);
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

    // The orders, of what stands where it stood: the saved place of each
    // enabled constraint (a contact given back, or another constraint of the
    // same type between bodies at the saved places) and of each body.
    ZkArray<HistoryMatch> constraintOf;
    if (!matchConstraints(world, records, constraintOf)) {
        ZkWarning(0, "ZkContactHistory::restore: out of memory; the orders stay as they are.\n");
        return;
    }
    std::sort(constraintOf.begin(), constraintOf.end(),
              [](const HistoryMatch &a, const HistoryMatch &b) { return a.saved < b.saved; });
    ZkArray<LokdConstraintID> order;
    for (const HistoryMatch &m : constraintOf)
        order.push_back(static_cast<LokdConstraintID>(const_cast<void *>(m.present)));
    KdtWorldSetEnabledConstraintOrder(world, order.data(), static_cast<int>(order.size()));

    for (const HistoryMatch &m : bodyOf) {
        LokdBody *b = static_cast<LokdBody *>(const_cast<void *>(m.present));
        if (mBodies[static_cast<size_t>(m.saved)].enabledTime >= 0)
            b->enabledTime = mBodies[static_cast<size_t>(m.saved)].enabledTime;
    }
    ZkArray<HistoryMatch> bodyOrder(bodyOf);
    std::sort(bodyOrder.begin(), bodyOrder.end(),
              [](const HistoryMatch &a, const HistoryMatch &b) { return a.saved < b.saved; });
    ZkArray<LokdBody *> bodies;
    for (const HistoryMatch &m : bodyOrder)
        bodies.push_back(static_cast<LokdBody *>(const_cast<void *>(m.present)));
    KdtWorldSetEnabledBodyOrder(world, bodies.data(), static_cast<int>(bodies.size()));
    orderPairs(space, models);
}

bool ZkContactHistory::matchBodies(LokdWorldID world, ZkArray<HistoryMatch> &out) const
{
    out.clear();
    ZkArray<HistoryKey> keys;
    ZkArray<char> taken;
    if (!historyKeys(mBodies.size(), [this](size_t i) { return mBodies[i].at[0]; }, keys, taken))
        return false;
    for (LokdBody *b = world->enabledBodies; b; b = b->enabledNext) {
        const long i = historyFind(keys, taken, b->transform[12], [this, b](long k) {
            const Body &saved = mBodies[static_cast<size_t>(k)];
            return historyInPlace(b, saved.at) ? (saved.body == b ? 2 : 1) : 0;
        });
        if (i >= 0 && !historyTake(taken, out, b, i))
            return false;
    }
    historySortByPresent(out);
    return true;
}

bool ZkContactHistory::matchConstraints(LokdWorldID world, const ZkArray<LokdConstraintID> &records,
                                        ZkArray<HistoryMatch> &out) const
{
    out.clear();
    // The contacts given back, by record.
    ZkArray<HistoryMatch> contacts;
    for (size_t i = 0; i < mOrder.size(); ++i) {
        const Entry &e = mOrder[i];
        if (e.constraint || e.pair < 0 || static_cast<size_t>(e.pair) >= mPairs.size())
            continue;
        LokdConstraintID c = records[mPairs[static_cast<size_t>(e.pair)].first + static_cast<size_t>(e.index)];
        if (c)
            contacts.push_back(HistoryMatch{c, static_cast<long>(i)});
    }
    historySortByPresent(contacts);
    // The other constraints by the place of their first body.
    ZkArray<HistoryKey> keys;
    for (size_t i = 0; i < mOrder.size(); ++i)
        if (mOrder[i].constraint)
            keys.push_back(HistoryKey{mOrder[i].body[0] ? mOrder[i].at[0][0] : mOrder[i].at[1][0],
                                      static_cast<long>(i)});
    ZkArray<char> taken(mOrder.size(), 0);
    if (taken.size() != mOrder.size())
        return false;
    std::sort(keys.begin(), keys.end(), historyKeyLess);
    for (LokdBaseConstraint *c = world->constraints; c; c = c->next) {
        if (KdtContactFromConstraint(c) && KdtContactFromConstraint(c)->owner) {
            const long i = historySaved(contacts, c);
            if (i >= 0 && !historyAdd(out, c, i))
                return false;
            continue;
        }
        const LokdBody *b0 = c->body[0], *b1 = c->body[1];
        const KaReal x = b0 ? b0->transform[12] : (b1 ? b1->transform[12] : 0.0);
        const long i = historyFind(keys, taken, x, [this, c, b0, b1](long k) {
            const Entry &e = mOrder[static_cast<size_t>(k)];
            if (e.typeId != c->bclH.typeId || !e.body[0] != !b0 || !e.body[1] != !b1 ||
                !historyInPlace(b0, e.at[0]) || !historyInPlace(b1, e.at[1]))
                return 0;
            return e.constraint == c && e.body[0] == b0 && e.body[1] == b1 ? 2 : 1;
        });
        if (i >= 0 && !historyTake(taken, out, c, i))
            return false;
    }
    return true;
}

} // namespace Zk
