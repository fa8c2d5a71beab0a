/*
 * Keeps the order queue, straight-line motion and last base of a movable map object, and carries
 * them through saves and the records passed between server and player. The queue holds handles,
 * which name orders by id in the world's object table, so one may resolve to null and the loops
 * here check for that. A new order is created attached to the world, given its type, appended, and
 * then has its path computed. The recursive lock guards the queue and is taken again by nested
 * calls. Handles are moved out of the queue before they are destroyed, because an order's end may
 * call back into this object.
 */
#include "objects/PoiMobile.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "objects/OrderTargetChoice.h"
#include "objects/UnitOrder.h"
#include "rules/GoodNames.h"
#include "world/FloatToInt.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// These three numbers are written first in their layouts, after the tag in a save. When a layout
// gains a field, raise its number and give the reader a branch for the older form, as the readers
// below do.
constexpr int kMobileSaveVersion = 6;
constexpr int kServerFlatVersion = 2;
constexpr int kPlayerFlatVersion = 4;

// Shared by IsMoving and HasMovementOrder. Exit is not in the list, although
// GetFinalDestinationObject treats it as leaving the container.
bool IsMovementType(int type) {
    return type == enumType_MoveTo || type == enumType_Enter || type == enumType_Attack || type == enumType_Join ||
           type == enumType_BuildAirfield;
}

// The last test matters: a sentry that waits for repair may carry the same turn count, and it must
// not be swept out when AddOrder removes indefinite sentries.
bool IsIndefiniteSentry(const CUnitOrder& order) {
    return order.GetType() == enumType_Sentry && order.m_iSentryTurns == CUnitOrder::kSentryIndefinitely &&
           !order.m_bUntilRepaired;
}

}  // namespace

// Flat records

void CPoiMobile_ServerToPlayerFlat::Serialize(CByteStream& stream) const {
    stream.WriteInt32(kServerFlatVersion);
    if (m_nDetail == enumDetailOwnTurn) {
        m_lstOrderIds.Serialize(stream);
        stream.WriteBool(m_bRepeatOrders);
        stream.WriteFloat(m_fLastOrderTime);
    } else if (m_nDetail == enumDetailOwnOther) {
        // The 0 takes the place of the id list and is read back as an empty one, so the reader
        // needs no branch for the detail level. Another mobile of the player still gets its real
        // last order time, a foreign one gets 0.
        stream.WriteInt32(0);
        stream.WriteBool(false);
        stream.WriteFloat(m_fLastOrderTime);
    } else if (m_nDetail == enumDetailForeign) {
        stream.WriteInt32(0);
        stream.WriteBool(false);
        stream.WriteFloat(0.0f);
    }
    CPoiObject_ServerToPlayerFlat::Serialize(stream);
}

void CPoiMobile_ServerToPlayerFlat::Deserialize(CByteStream& stream) {
    const int version = stream.GetInt32();
    // After a list that cannot be read, the position of the later fields is unknown, so they keep
    // their old values and the base part is not read.
    if (!m_lstOrderIds.Deserialize(stream)) return;
    m_bRepeatOrders = stream.GetBool();
    // Version 1 records end their mobile part at the repeat flag; the time then keeps the value it
    // had.
    if (version >= 2) m_fLastOrderTime = stream.GetFloat();
    CPoiObject_ServerToPlayerFlat::Deserialize(stream);
}

void CPoiMobile_PlayerToServerFlat::Serialize(CByteStream& stream) const {
    stream.WriteInt32(kPlayerFlatVersion);
    m_lstOrderIds.Serialize(stream);
    stream.WriteBool(m_bRepeatOrders);
    stream.WriteInt32(m_nFieldOrder);
    stream.WriteUnicodeString(m_strCustomFieldOrder);
    stream.WriteInt32(m_nLastBase);
    CPoiObject_PlayerToServerFlat::Serialize(stream);
}

void CPoiMobile_PlayerToServerFlat::Deserialize(CByteStream& stream) {
    const int version = stream.GetInt32();
    if (!m_lstOrderIds.Deserialize(stream)) return;
    m_bRepeatOrders = stream.GetBool();
    // Version 2 alone has one more flag here. It is read and dropped to keep the following fields
    // aligned.
    if (version == 2) stream.GetBool();
    m_nFieldOrder = stream.GetInt32();
    // Custom field orders were ANSI text up to version 3 and are Unicode from version 4 on.
    if (version <= 3)
        stream.ReadAnsiString(m_strCustomFieldOrder);
    else
        m_strCustomFieldOrder = stream.GetUnicodeString();
    m_nLastBase = stream.GetInt32();
    // No valid id is negative, so such a value means a damaged record: the stream is marked as
    // overrun and the base part is skipped.
    if (m_nLastBase < 0) {
        stream.SetOverrun();
        return;
    }
    CPoiObject_PlayerToServerFlat::Deserialize(stream);
}

// Construction

CPoiMobile::CPoiMobile() { m_hLastBase.SetEventHandler(this); }

CPoiMobile::~CPoiMobile() {
    // Lets go of the base while this object can still act as the link's event handler.
    m_hLastBase.SetId(0);
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // Taken out first: an order's going may call back into the list.
    std::vector<std::unique_ptr<OrderHandle>> orders;
    m_lstOrders.swap(orders);
    orders.clear();
}

int CPoiMobile::AttachToWorld(CWorldDesc* world, int requestedId) {
    // Binds the last base to the new world's table under the id it already has. An id set before
    // there was a world, as SetLastBase can do, becomes resolvable here.
    if (world) m_hLastBase.Set(&world->GetObjectTable(), m_hLastBase.GetId(), this);
    return CPoiObject::AttachToWorld(world, requestedId);
}

void CPoiMobile::SetWorld(CWorldDesc* world) {
    CPoiObject::SetWorld(world);
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // The orders keep a world pointer of their own, so it has to follow the mobile's.
    for (const auto& handle : m_lstOrders)
        if (CUnitOrder* order = handle->Get()) order->SetWorld(world);
}

// Saving

void CPoiMobile::Serialize(CByteStream& stream) const {
    // The sequence of writes is the format: Deserialize reads the same fields in the same order,
    // with the base class last. Any change here needs its counterpart there.
    stream.WriteTag("Y2");
    stream.WriteInt32(kMobileSaveVersion);
    stream.WriteFloat(m_ptTicStart.x);
    stream.WriteFloat(m_ptTicStart.y);
    stream.WriteFloat(m_fMoveStartTime);
    stream.WriteFloat(m_ptMoveStart.x);
    stream.WriteFloat(m_ptMoveStart.y);
    stream.WriteFloat(m_fVelocityX);
    stream.WriteFloat(m_fVelocityY);
    stream.WriteFloat(m_fLastOrderTime);
    stream.WriteBool(m_bRepeatOrders);
    stream.WriteInt32(m_nFieldOrder);
    stream.WriteUnicodeString(m_strCustomFieldOrder);
    stream.WriteBool(m_bEntrenched);
    stream.WriteBool(m_bBuildingAirfield);
    stream.WriteFloat(m_fAirfieldCompletionTurn);
    stream.WriteInt32(m_hLastBase.GetId());
    // Only ids are stored. The order objects themselves are not part of this record, and after
    // loading the handles look them up by id.
    GetOrderIds().Serialize(stream);
    CPoiObject::Serialize(stream);
}

void CPoiMobile::Deserialize(CByteStream& stream) {
    // The tag is read only to get past it; its value is not compared.
    stream.GetStringA();
    const int version = stream.GetInt32();
    m_ptTicStart.x = stream.GetFloat();
    m_ptTicStart.y = stream.GetFloat();
    m_fMoveStartTime = stream.GetFloat();
    m_ptMoveStart.x = stream.GetFloat();
    m_ptMoveStart.y = stream.GetFloat();
    m_fVelocityX = stream.GetFloat();
    m_fVelocityY = stream.GetFloat();
    if (version >= 3) m_fLastOrderTime = stream.GetFloat();
    m_bRepeatOrders = stream.GetBool();
    // Fields no longer kept are skipped by version: up to version 3 one flag, in version 4 a flag,
    // a number and another flag, from version 5 on nothing.
    if (version <= 4) {
        stream.GetBool();
        if (version == 4) {
            stream.GetInt32();
            stream.GetBool();
        }
    }
    m_nFieldOrder = stream.GetInt32();
    if (version <= 5)
        stream.ReadAnsiString(m_strCustomFieldOrder);
    else
        m_strCustomFieldOrder = stream.GetUnicodeString();
    m_bEntrenched = stream.GetBool();
    m_bBuildingAirfield = stream.GetBool();
    m_fAirfieldCompletionTurn = stream.GetFloat();
    // Version 1 saves have no last base, so the link is left as it is. A negative id is treated as
    // a damaged stream, as in the player record.
    if (version >= 2) {
        const int lastBase = stream.GetInt32();
        if (lastBase < 0) {
            stream.SetOverrun();
            return;
        }
        m_hLastBase.SetId(lastBase);
    }
    CIntList ids;
    // On failure the present orders stay in place, and the base part is not read.
    if (!ids.Deserialize(stream)) return;
    {
        std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
        ReplaceOrders(ids);
    }
    CPoiObject::Deserialize(stream);
}

// Overrides

void CPoiMobile::ClearDrawFlags() {
    CPoiObject::ClearDrawFlags();
}

void CPoiMobile::SetRemoved(bool removed) {
    // Runs on both changes, removal and return, and before the base class switches the state.
    // Setting the same state again leaves the orders alone.
    if (removed != IsRemoved()) ClearOrders();
    CPoiObject::SetRemoved(removed);
}

IWorldOrder* CPoiMobile::GetCurrentOrder() const { return GetOrderAt(0); }

bool CPoiMobile::HasAttackOrder() const {
    return AnyOrder([](const CUnitOrder& o) { return o.GetType() == enumType_Attack; });
}

void CPoiMobile::SetContainer(int containerId, bool force) {
    // A mobile cannot contain itself. The test for 0 lets a mobile that has no id yet still be
    // taken out of its container, since both ids are 0 then.
    if (containerId == GetId() && containerId != 0) return;
    CPoiObject::SetContainer(containerId, force);
    OnContainerChanged(containerId);
}

bool CPoiMobile::Blocks(CPoiObject& object) {
    if (IsRemoved() || object.IsRemoved()) return false;
    const int kind = object.GetKind();
    // Only units and unit groups can be blocked. Both sides must also share a movement class and
    // be blocking themselves, so mobiles of different classes pass through each other.
    if (kind != enumPoiUnit && kind != enumPoiUnitGroup) return false;
    const CPoiMobile* other = object.AsPoiMobile();
    return other && other->GetMovementClass() == GetMovementClass() && IsBlocking() && object.IsBlocking();
}

bool CPoiMobile::IsLanded() const {
    int depth = 0;
    // The depth limit ends the walk even if the containers should form a loop. The same guard is
    // used in the other walks up the chain.
    for (const CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth) {
        const int kind = c->GetKind();
        // The range test depends on the order of the kind constants: a kind inserted between city
        // and fortification would count as a landing place too. Unit groups do not match, so the
        // walk goes on to what holds the group.
        if ((kind >= enumPoiCity && kind <= enumPoiFortification) || kind == enumPoiUnit) return true;
    }
    // Outside any such container, only movement class 3 on terrain kind 8 counts as landed.
    return GetMovementClass() == 3 && GetTerrainKindHere() == 8;
}

bool CPoiMobile::IsInsideObject() const {
    int depth = 0;
    for (const CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth) {
        const int kind = c->GetKind();
        // Reaches further than the range in IsLanded, up to resource sources, and ignores the
        // terrain.
        if ((kind >= enumPoiCity && kind <= enumPoiResourceSource) || kind == enumPoiUnit) return true;
    }
    return false;
}

bool CPoiMobile::IsMoving() const {
    // The order's own motion test belongs to the per-tic movement; until
    // then a current order with a path counts as motion. Most mobiles have
    // no orders and take no lock: a lock writes its line, which the passes
    // on other threads read.
    if (m_lstOrders.Count() > 0) {
        std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
        // The list is tested again under the lock, because it may have been emptied since the
        // count was read.
        const CUnitOrder* order = m_lstOrders.empty() ? nullptr : m_lstOrders[0]->Get();
        if (order && IsMovementType(order->GetType()) && !order->GetPathPoints().empty()) return true;
    }
    return m_fVelocityX > 0.0f || m_fVelocityY > 0.0f;
}

void CPoiMobile::SetMotion(float startTime, float x, float y, float vx, float vy) {
    m_fMoveStartTime = startTime;
    m_ptMoveStart = {x, y};
    m_fVelocityX = vx;
    m_fVelocityY = vy;
    CPoiObject::SetMotion(startTime, x, y, vx, vy);
}

void CPoiMobile::GetMotion(float& startTime, float& vx, float& vy) const {
    startTime = m_fMoveStartTime;
    vx = m_fVelocityX;
    vy = m_fVelocityY;
}

SMapPoint CPoiMobile::GetPositionAt(float time) const {
    // A negative start time means that no motion is recorded, so the current map position is the
    // answer for any time.
    if (m_fMoveStartTime < 0.0f) return GetMapPosition();
    // Times before the start are held at the starting point. With start time 2, x 10 and x
    // velocity 3, time 4 gives 16 and time 1 gives 10.
    const float dt = std::max(0.0f, time - m_fMoveStartTime);
    return {m_ptMoveStart.x + m_fVelocityX * dt, m_ptMoveStart.y + m_fVelocityY * dt};
}

// Bases

void CPoiMobile::SetLastBase(int containerId) {
    // With a world, an id that names no map object leaves base null, and the stored id becomes 0.
    CPoiObject* base = containerId > 0 && m_pWorld ? dynamic_cast<CPoiObject*>(m_pWorld->GetPoi(containerId)) : nullptr;
    int depth = 0;
    while (base && base->GetKind() == enumPoiUnitGroup && depth++ < kMaxContainerDepth) base = base->GetContainer();
    // A unit group is not a base itself, so the walk above has replaced it by what holds it, and a
    // group out in the open gives 0. Without a world nothing can be looked up; the raw id is kept
    // for AttachToWorld to bind.
    m_hLastBase.SetId(base ? base->GetId() : (m_pWorld ? 0 : containerId));
}

void CPoiMobile::OnContainerChanged(int containerId) {
    // Leaving a container (id 0) keeps the last base, which is what GetReturnBase falls back on
    // later.
    if (containerId != 0) SetLastBase(containerId);
    // Carried mobiles are handed the same container id, not that of their carrier, so the whole
    // load remembers the place the carrier entered.
    for (CPoiObject* carried : GetCarried())
        if (auto* mobile = dynamic_cast<CPoiMobile*>(carried)) mobile->OnContainerChanged(containerId);
}

void CPoiMobile::OnResourceDeleted(CResourceLink* link) { CPoiObject::OnResourceDeleted(link); }

// Order list

std::unique_ptr<CPoiMobile::OrderHandle> CPoiMobile::MakeOrderHandle(int orderId) {
    // Without a world the handle has an id but no table to look it up in. This object is passed
    // along as the handler of the handle's events.
    return std::make_unique<OrderHandle>(m_pWorld ? &m_pWorld->GetObjectTable() : nullptr, orderId, this);
}

namespace {
// One watch per thread: a pass sees only the gains made on its own thread, and the vector needs no
// lock.
thread_local std::vector<CPoiMobile*>* t_pOrderGainWatch = nullptr;
}  // namespace

// The vector stays the caller's and must outlive the watch; passing null ends it.
void CPoiMobile::WatchOrderGains(std::vector<CPoiMobile*>* watch) { t_pOrderGainWatch = watch; }

void CPoiMobile::NoteOrderGain(bool wasEmpty) {
    // Call it after the change, with the emptiness from before it. Only the step from no orders to
    // some is reported, so adding a second order adds no entry, while a mobile emptied and filled
    // again is listed twice.
    if (wasEmpty && t_pOrderGainWatch && !m_lstOrders.empty()) t_pOrderGainWatch->push_back(this);
}

// The caller holds the lock.
void CPoiMobile::ReplaceOrders(const CIntList& ids) {
    std::vector<std::unique_ptr<OrderHandle>> old;
    m_lstOrders.swap(old);
    // The new handles are made while the old ones still exist, so an order that is on both lists
    // is held throughout the exchange.
    for (int id : ids) m_lstOrders.push_back(MakeOrderHandle(id));
    NoteOrderGain(old.empty());
    // The old handles go last, when the new list is complete and any call back finds it so.
    old.clear();
}

bool CPoiMobile::AddOrder(CUnitOrder* order) {
    if (!order) return false;
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // An indefinite sentry gives way to whatever is added next, even to another sentry.
    // AppendOrder leaves it in place.
    RemoveIndefiniteSentryOrders();
    return AppendOrder(order);
}

// Takes over the order. When it returns false for an order that was passed in, that order has been
// deleted and the caller must not touch it again.
bool CPoiMobile::AppendOrder(CUnitOrder* order) {
    if (!order) return false;
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // An order made by NewOrder normally has its id already; one without is attached here, because
    // the queue can refer to it only by id.
    const int id = order->GetId() != 0 ? order->GetId() : order->AttachToWorld(m_pWorld, 0);
    if (id == 0) {
        // The world refused it: nobody else will ever own it.
        delete order;
        return false;
    }
    const bool wasEmpty = m_lstOrders.empty();
    m_lstOrders.push_back(MakeOrderHandle(id));
    NoteOrderGain(wasEmpty);
    return true;
}

// Queues an order by id alone. The id is not looked up, so nothing here tells the caller whether
// such an order exists.
void CPoiMobile::AppendOrderId(int orderId) {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    const bool wasEmpty = m_lstOrders.empty();
    m_lstOrders.push_back(MakeOrderHandle(orderId));
    NoteOrderGain(wasEmpty);
}

void CPoiMobile::RemoveOrder(CUnitOrder& order) {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    for (auto it = m_lstOrders.begin(); it != m_lstOrders.end(); ++it) {
        if ((*it)->Get() != &order) continue;
        // The handle is held until the function returns, so it is destroyed after the erase but
        // still under the lock. If it was the last one, the order is gone afterwards.
        std::unique_ptr<OrderHandle> handle = std::move(*it);
        m_lstOrders.erase(it);
        return;
    }
}

void CPoiMobile::ClearOrders() {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // Meeting points go first, so that none outlives the order list even when
    // someone else still holds one of the orders.
    for (bool released = true; released;) {
        released = false;
        for (const auto& handle : m_lstOrders) {
            CUnitOrder* order = handle->Get();
            if (!order || !order->GetPoiPD()) continue;
            order->ReleasePoiPD();
            released = true;
            // The scan starts again from the front after each release, so it does not rely on the
            // list staying unchanged during ReleasePoiPD.
            break;
        }
    }
    std::vector<std::unique_ptr<OrderHandle>> old;
    m_lstOrders.swap(old);
    old.clear();
}

void CPoiMobile::RemoveFirstOrder() {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    if (m_lstOrders.empty()) return;
    // Taken out before the erase, as in RemoveOrder, so that the list is already consistent when
    // the handle goes.
    std::unique_ptr<OrderHandle> handle = std::move(m_lstOrders.front());
    m_lstOrders.erase(m_lstOrders.begin());
}

void CPoiMobile::RemoveOrdersThrough(CUnitOrder& order) {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // The current order is a special case that empties the whole queue. With orders A, B and C,
    // passing B leaves C, but passing A leaves nothing. An order that is not in the queue changes
    // nothing.
    if (GetOrderAt(0) == &order) {
        ClearOrders();
        return;
    }
    auto it = std::find_if(m_lstOrders.begin(), m_lstOrders.end(), [&](const auto& h) { return h->Get() == &order; });
    if (it == m_lstOrders.end()) return;
    std::vector<std::unique_ptr<OrderHandle>> removed;
    // The range ends one past the order found, so that order goes as well.
    for (auto r = m_lstOrders.begin(); r != it + 1; ++r) removed.push_back(std::move(*r));
    m_lstOrders.erase(m_lstOrders.begin(), it + 1);
}

void CPoiMobile::RemoveOrdersIf(bool (*match)(const CUnitOrder&)) {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // Matching handles are collected and destroyed only after the walk; an order's end that
    // touched the list during it would invalidate the iterator. The match function runs under the
    // lock.
    std::vector<std::unique_ptr<OrderHandle>> removed;
    for (auto it = m_lstOrders.begin(); it != m_lstOrders.end();) {
        const CUnitOrder* order = (*it)->Get();
        if (order && match(*order)) {
            removed.push_back(std::move(*it));
            it = m_lstOrders.erase(it);
        } else {
            ++it;
        }
    }
}

bool CPoiMobile::AnyOrder(bool (*match)(const CUnitOrder&)) const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // Handles that resolve to no order never match, so the questions built on this function ignore
    // them.
    for (const auto& handle : m_lstOrders)
        if (const CUnitOrder* order = handle->Get(); order && match(*order)) return true;
    return false;
}

void CPoiMobile::RemoveIndefiniteSentryOrders() { RemoveOrdersIf(&IsIndefiniteSentry); }

void CPoiMobile::RemoveDisbandOrders() {
    // Disband orders of mobiles that belong to other players are left alone.
    if (!IsOwnedByLocalPlayer()) return;
    RemoveOrdersIf([](const CUnitOrder& o) { return o.GetType() == enumType_Disband; });
}

CUnitOrder* CPoiMobile::GetOrderAt(int index) const {
    // Most mobiles have no orders most of the time: they need not take the lock.
    if (index < 0 || index >= m_lstOrders.Count()) return nullptr;
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // Tested again because the list may have shrunk between the unlocked look and the lock. The
    // lock ends with the return, so a caller that needs the order to stay should hold it around
    // the call.
    if (index < 0 || index >= static_cast<int>(m_lstOrders.size())) return nullptr;
    return m_lstOrders[static_cast<size_t>(index)]->Get();
}

CIntList CPoiMobile::GetOrderIds() const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    CIntList ids;
    // Ids of orders that do not resolve at the moment are included, so they survive saving and
    // sending.
    for (const auto& handle : m_lstOrders) ids.push_back(handle->GetId());
    return ids;
}

void CPoiMobile::CollectOrders(std::vector<IWorldOrder*>& orders) const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // Adds to the end of the caller's vector without clearing it, so the orders of several mobiles
    // can be gathered in one.
    for (const auto& handle : m_lstOrders)
        if (CUnitOrder* order = handle->Get()) orders.push_back(order);
}

CUnitOrder* CPoiMobile::GetOrderBefore(const CUnitOrder& order) const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // Starts at 1, since the first order has none before it. Null can also mean that the
    // neighbour's handle does not resolve.
    for (size_t i = 1; i < m_lstOrders.size(); ++i)
        if (m_lstOrders[i]->Get() == &order) return m_lstOrders[i - 1]->Get();
    return nullptr;
}

CUnitOrder* CPoiMobile::GetOrderAfter(const CUnitOrder& order) const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // Written as i + 1 < size because size is unsigned: on an empty list, size - 1 would wrap to a
    // huge number.
    for (size_t i = 0; i + 1 < m_lstOrders.size(); ++i)
        if (m_lstOrders[i]->Get() == &order) return m_lstOrders[i + 1]->Get();
    return nullptr;
}

void CPoiMobile::RevalidateOrderPaths() { RevalidateOrderPathsKeeping(nullptr); }

// Hands the dropped handles to the caller, who thereby decides when they are destroyed. In the
// other form each goes as soon as it is out of the list.
void CPoiMobile::RevalidateOrderPaths(std::vector<std::unique_ptr<OrderHandle>>& dropped) {
    RevalidateOrderPathsKeeping(&dropped);
}

void CPoiMobile::RevalidateOrderPathsKeeping(std::vector<std::unique_ptr<OrderHandle>>* dropped) {
    // Movement class 1 is exempt: its orders are never tested or dropped here.
    if (GetMovementClass() == 1) return;
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    size_t points = 0;
    // Limits the work to the near part of the queue: checking stops once the orders kept have 20
    // path points or more. With paths of 8, 7, 6 and 5 points the sum is 21 after the third, and
    // the fourth is not checked.
    for (size_t i = 0; i < m_lstOrders.size() && points <= 19;) {
        CUnitOrder* order = m_lstOrders[i]->Get();
        if (order && !order->ValidateFirstOrder()) {
            std::unique_ptr<OrderHandle> handle = std::move(m_lstOrders[i]);
            m_lstOrders.erase(m_lstOrders.begin() + static_cast<std::ptrdiff_t>(i));
            if (dropped) dropped->push_back(std::move(handle));
            // The next order has moved into slot i, so the index must not advance.
            continue;
        }
        if (order) points += order->GetPathPoints().size();
        ++i;
    }
}


// Queries

bool CPoiMobile::IsSentryIndefinitely() const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // Only the current order counts here; HasIndefiniteSentryOrder looks through the whole queue.
    const CUnitOrder* order = GetOrderAt(0);
    return order && IsIndefiniteSentry(*order);
}

bool CPoiMobile::IsSentryForTurns() const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    const CUnitOrder* order = GetOrderAt(0);
    // A limited sentry is any turn count below the indefinite value, without the wait for repair.
    return order && order->GetType() == enumType_Sentry && order->m_iSentryTurns < CUnitOrder::kSentryIndefinitely &&
           !order->m_bUntilRepaired;
}

bool CPoiMobile::IsSentryUntilRepaired() const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    const CUnitOrder* order = GetOrderAt(0);
    return order && order->GetType() == enumType_Sentry && order->m_iSentryTurns == 0 && order->m_bUntilRepaired;
}

bool CPoiMobile::HasIndefiniteSentryOrder() const { return AnyOrder(&IsIndefiniteSentry); }

bool CPoiMobile::HasUpgradeOrder() const {
    return AnyOrder([](const CUnitOrder& o) { return o.GetType() == enumType_Upgrade; });
}

bool CPoiMobile::HasDisbandOrder() const {
    return AnyOrder([](const CUnitOrder& o) { return o.GetType() == enumType_Disband; });
}

bool CPoiMobile::HasMovementOrder() const {
    return AnyOrder([](const CUnitOrder& o) { return IsMovementType(o.GetType()); });
}

float CPoiMobile::GetIdleTime() const {
    // A negative value marks a mobile that has an order, so it fails any test for an idle time of
    // zero or more.
    if (GetOrderAt(0)) return -0.1f;
    return (m_pWorld ? m_pWorld->GetCurrentTime() : 0.0f) - m_fLastOrderTime;
}

float CPoiMobile::GetSentryEndTurn() const {
    if (!IsSentryForTurns()) return 0.0f;
    const CUnitOrder* order = GetOrderAt(0);
    // Counts from the current turn: a sentry of 3 turns seen on turn 12 gives 15.
    return static_cast<float>(order->m_iSentryTurns) + (m_pWorld ? static_cast<float>(m_pWorld->GetCurrentTurn()) : 0.0f);
}

int CPoiMobile::GetUpgradeTarget() const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    const CUnitOrder* order = GetOrderAt(0);
    if (!order || order->GetType() != enumType_Upgrade) return 0;
    const CPoiObject* target = order->GetTargetObject();
    return target ? target->GetId() : 0;
}

bool CPoiMobile::HasAdHocOrder() const { return GetAdHocOrder() != nullptr; }

CUnitOrder* CPoiMobile::GetAdHocOrder() const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    for (const auto& handle : m_lstOrders)
        if (CUnitOrder* order = handle->Get(); order && order->m_bAdHoc) return order;
    return nullptr;
}

bool CPoiMobile::HasAdHocMarker(int index) const {
    // An order has three marker flags; any other index is answered with false before the array is
    // read.
    if (index < 0 || index > 2) return false;
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    for (const auto& handle : m_lstOrders)
        if (const CUnitOrder* order = handle->Get(); order && order->m_bAdHocMarker[index]) return true;
    return false;
}

void CPoiMobile::UpdateAllAimPoints() {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    for (const auto& handle : m_lstOrders)
        if (CUnitOrder* order = handle->Get()) order->UpdateAimPoint();
}

CPoiObject* CPoiMobile::GetFinalDestinationObject() const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // Starts from where the mobile is now and lets each order overrule the one before. Enter X
    // followed by MoveTo ends in the open (null), MoveTo followed by Enter X ends in X. Types not
    // named here change nothing.
    CPoiObject* result = GetContainer();
    for (const auto& handle : m_lstOrders) {
        const CUnitOrder* order = handle->Get();
        if (!order) continue;
        const int type = order->GetType();
        if (type == enumType_Enter) result = order->GetTargetObject();
        if (type == enumType_MoveTo || type == enumType_Exit || type == enumType_Attack) result = nullptr;
    }
    return result;
}

SMapPoint CPoiMobile::GetLastAimOf(std::initializer_list<int> types) const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // The position is the answer when no order has one of the types; otherwise the last match in
    // the queue wins.
    SMapPoint aim = GetMapPosition();
    for (const auto& handle : m_lstOrders) {
        const CUnitOrder* order = handle->Get();
        if (!order) continue;
        for (int type : types)
            if (order->GetType() == type) aim = {order->m_fAimX, order->m_fAimY};
    }
    return aim;
}

float CPoiMobile::GetFinalAimX() const {
    // The stored aim points have to be brought up to date before they are read. That changes the
    // orders, hence the cast in a const query.
    const_cast<CPoiMobile*>(this)->UpdateAllAimPoints();
    return GetLastAimOf({enumType_MoveTo, enumType_Attack, enumType_Enter}).x;
}

float CPoiMobile::GetFinalAimY() const {
    const_cast<CPoiMobile*>(this)->UpdateAllAimPoints();
    return GetLastAimOf({enumType_MoveTo, enumType_Attack, enumType_Enter}).y;
}

bool CPoiMobile::IsCarriedByMovingMobile() const {
    int depth = 0;
    for (const CPoiObject* c = GetContainer(); c && depth < kMaxContainerDepth; c = c->GetContainer(), ++depth) {
        const auto* mobile = dynamic_cast<const CPoiMobile*>(c);
        // Any order of a carrier counts, whether or not it is a movement, and the walk covers
        // outer containers too.
        if (mobile && mobile->GetOrderCount() > 0) return true;
    }
    return false;
}

bool CPoiMobile::NeedsReturnTrip() const {
    if (!HasMovementLimit() || !CanLandAfterLaunch()) return false;
    // No way back is needed when the attack destroys the mobile itself.
    return !(SelfDestructsOnAttack() && HasAttackOrder());
}

CPoiObject* CPoiMobile::GetPlannedBase() const {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // The last base is only the starting value. The last Enter order in the queue overrules it,
    // even when its target is null.
    CPoiObject* base = m_hLastBase.Get();
    for (const auto& handle : m_lstOrders)
        if (const CUnitOrder* order = handle->Get(); order && order->GetType() == enumType_Enter)
            base = order->GetTargetObject();
    return base;
}

CPoiObject* CPoiMobile::GetReturnBase() const {
    {
        std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
        // Here the first Enter order decides, unlike in GetPlannedBase. After it come the mobile's
        // own last base and then the first carried mobile that has one.
        for (const auto& handle : m_lstOrders)
            if (const CUnitOrder* order = handle->Get(); order && order->GetType() == enumType_Enter)
                return order->GetTargetObject();
    }
    if (CPoiObject* base = m_hLastBase.Get()) return base;
    for (CPoiObject* carried : GetCarried())
        if (const auto* mobile = dynamic_cast<const CPoiMobile*>(carried))
            if (CPoiObject* base = mobile->GetLastBaseObject()) return base;
    return nullptr;
}

float CPoiMobile::GetDistanceFromPathEndToBase() const {
    const CPoiObject* base = GetPlannedBase();
    // A very large distance stands for having no base, so comparisons with a range come out as too
    // far.
    if (!base) return 1000000.0f;
    SMapPoint end = GetMapPosition();
    // With an empty queue the index is -1, for which GetOrderAt returns null, and the distance is
    // measured from the present position.
    if (const CUnitOrder* last = GetOrderAt(GetOrderCount() - 1)) end = {last->m_fAimX, last->m_fAimY};
    const SMapPoint p = base->GetMapPosition();
    // Straight-line distance: from an end at (10, 10) to a base at (13, 14) it is 5.
    return std::hypot(p.x - end.x, p.y - end.y);
}

// Orders given by the player interface

CUnitOrder* CPoiMobile::NewOrder() const {
    auto* order = new CUnitOrder;
    // Attaching gives the order its id before it is queued. No handle holds it yet, so the caller
    // has to pass it on to AddOrder.
    order->AttachToWorld(m_pWorld);
    order->SetPoiMobile(GetId());
    return order;
}

void CPoiMobile::OrderDisband() {
    if (!IsOwnedByLocalPlayer()) return;
    ClearOrders();
    CUnitOrder* order = NewOrder();
    order->SetTypeDisband();
    AddOrder(order);
}

bool CPoiMobile::OrderBuildAirfield(float x, float y) {
    if (!IsOwnedByLocalPlayer() || !CanBuildAirfields() || !m_pWorld) return false;
    if (!IsAirfieldSiteAllowed(*m_pWorld, x, y)) return false;
    // Held from here to the end, so that other threads do not see the queue between the clearing,
    // the adding and a possible withdrawal.
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    // Ctrl appends to the orders instead of replacing them.
    if (!GetOrderChoiceHost().IsCtrlHeld()) ClearOrders();
    CUnitOrder* order = NewOrder();
    order->SetTypeBuildAirfield(x, y);
    // On failure the order has already been deleted, so it must not be used or removed here.
    if (!AddOrder(order)) return false;
    if (order->RecomputePath()) return true;
    // A site that cannot be reached leaves no order behind. RemoveOrder may end the order's life,
    // so this is its last use.
    RemoveOrder(*order);
    return false;
}

bool CPoiMobile::AddSentry(int turns, bool untilRepaired) {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    CUnitOrder* order = NewOrder();
    order->SetTypeSentry(turns, untilRepaired);
    // The && is needed: the path may be computed only if AddOrder kept the order.
    return AddOrder(order) && order->RecomputePath();
}

bool CPoiMobile::OrderSentryIndefinitely() { return AddSentry(CUnitOrder::kSentryIndefinitely, false); }
bool CPoiMobile::OrderSentryForTurns(int turns) { return AddSentry(turns, false); }
bool CPoiMobile::OrderSentryUntilRepaired() { return AddSentry(CUnitOrder::kSentryIndefinitely, true); }

void CPoiMobile::RepeatOrder(const CUnitOrder& order) {
    std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
    RemoveIndefiniteSentryOrders();
    auto* copy = new CUnitOrder;
    copy->SetWorld(order.GetWorld());
    copy->AttachToWorld(order.GetWorld());
    copy->SetPoiMobile(GetId());
    copy->CopyFrom(order);
    // A copy for which no path is found is taken out again. If AddOrder fails, the copy is gone
    // and the second half is not evaluated.
    if (AddOrder(copy) && !copy->RecomputePath()) RemoveOrder(*copy);
}

// What the current order uses of a good: 0 or more (none without flows).
static float OrderFlow(const CPoiMobile& mobile, const CString& good, float dt) {
    // Only the current order uses goods; those waiting behind it count for nothing until they move
    // up.
    const CUnitOrder* order = mobile.IsRemoved() ? nullptr : mobile.GetCurrentUnitOrder();
    return order && order->HasFlows() ? order->GetFlow(good, dt) : 0.0f;
}
float CPoiMobile::GetOrderMoneyFlow(float dt) const { return OrderFlow(*this, qel::MoneyGood(), dt); }
float CPoiMobile::GetOrderIronFlow(float dt) const { return OrderFlow(*this, qel::IronGood(), dt); }
float CPoiMobile::GetOrderOilFlow(float dt) const { return OrderFlow(*this, qel::OilGood(), dt); }
float CPoiMobile::GetOrderFoodFlow(float dt) const { return OrderFlow(*this, qel::FoodGood(), dt); }

void CPoiMobile::GetTurnStockFlows(const CString& good, float& gain, float& cost) const {
    // The upkeep the nation pays for it, then its order's costs as
    // ChargeTicCosts pays them (a turn of the current order).
    IWorldPoi::GetTurnStockFlows(good, gain, cost);
    const CWorldBuildDesc* settings = m_pWorld ? m_pWorld->GetSettings() : nullptr;
    const CUnitOrder* order = IsRemoved() ? nullptr : GetCurrentUnitOrder();
    // Order costs count only when the world's settings have resources switched on and the mobile
    // has an owner above 0. Otherwise the upkeep already filled in stands alone.
    if (!settings || !settings->m_bResources || m_nOwner <= 0 || !order || !order->HasFlows()) return;
    // Added to the upkeep rather than replacing it: an upkeep of 2 and an order flow of 3 give a
    // cost of 5.
    cost += order->GetFlow(good, 1.0f);
}

int CPoiMobile::GetTerrainKindHere() const {
    if (!m_pWorld) return 0;
    // A terrain cell is 4 map units wide, so x = 13 lies in column 3.
    int cx = TruncateToInt(m_ptPosition.x / 4.0f);
    int cy = TruncateToInt(m_ptPosition.y / 4.0f);
    const CByteMap* codes = m_pWorld->GetTerrainCodeMap();
    // The size test comes on top of the wrapping because the code map is indexed directly below,
    // and its own width and height are what bound that index.
    if (!codes || !m_pWorld->WrapCell(cx, cy) || cx >= codes->GetWidth() || cy >= codes->GetHeight()) return 0;
    // The cell lies on the map: read without the map's own wrapping.
    return codes->GetCells()[static_cast<size_t>(cy) * static_cast<size_t>(codes->GetWidth()) + static_cast<size_t>(cx)];
}

int CPoiMobile::GetDefaultTerrainKind() const {
    switch (GetMovementClass()) {
        case 1: return 10;
        case 3: return 1;
        case 2: return 5;
        // Other classes get 0, the value GetTerrainKindHere also returns when no cell can be read.
        default: return 0;
    }
}

// Records

void CPoiMobile::FillServerToPlayerFlat(CPoiMobile_ServerToPlayerFlat& flat, int player, int detail) const {
    // Only the owner is told the order ids; for other players the list stays as the record was
    // created.
    if (player == m_nOwner) flat.m_lstOrderIds = GetOrderIds();
    flat.m_bRepeatOrders = m_bRepeatOrders;
    flat.m_fLastOrderTime = m_fLastOrderTime;
    CPoiObject::FillServerToPlayerFlat(flat, player, detail);
}

void CPoiMobile::ReadFlat(const CPoiMobile_ServerToPlayerFlat& flat) {
    // A record with the own-other detail is skipped because its id list is written empty: taking
    // it over would wipe the orders the player has. A foreign record does pass, and its empty list
    // clears them.
    if (flat.m_nDetail == enumDetailOwnTurn || flat.m_nDetail == enumDetailForeign) {
        {
            std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
            ReplaceOrders(flat.m_lstOrderIds);
        }
        m_bRepeatOrders = flat.m_bRepeatOrders;
        m_fLastOrderTime = flat.m_fLastOrderTime;
    }
    CPoiObject::ApplyServerToPlayerFlat(flat);
}

void CPoiMobile::FillPlayerToServerFlat(CPoiMobile_PlayerToServerFlat& flat) const {
    // Unlike the server's record, this one does not carry the last order time.
    flat.m_lstOrderIds = GetOrderIds();
    flat.m_bRepeatOrders = m_bRepeatOrders;
    flat.m_nFieldOrder = m_nFieldOrder;
    flat.m_strCustomFieldOrder = m_strCustomFieldOrder;
    flat.m_nLastBase = m_hLastBase.GetId();
    CPoiObject::FillPlayerToServerFlat(flat);
}

void CPoiMobile::ApplyPlayerToServerFlat(const CPoiMobile_PlayerToServerFlat& flat) {
    // A player may list only orders of this mobile: an id that names anything
    // else in the world is dropped (new orders arrive in the same update).
    CIntList ids;
    for (int id : flat.m_lstOrderIds) {
        // An id unknown to the world is kept, since its order may still be on the way. One that is
        // known must be an order whose executor is this mobile, and ids of 0 or below are dropped.
        CBaseObject* existing = m_pWorld && id > 0 ? m_pWorld->GetObject(id) : nullptr;
        const auto* order = dynamic_cast<const IWorldOrder*>(existing);
        if (id <= 0 || (existing && (!order || order->GetExecutorId() != GetId()))) continue;
        ids.push_back(id);
    }
    {
        std::lock_guard<qel::RecursiveMutex> lock(m_csLock);
        // The filtering above runs before the lock is taken; only the exchange of the list needs
        // it.
        ReplaceOrders(ids);
    }
    m_bRepeatOrders = flat.m_bRepeatOrders;
    m_nFieldOrder = flat.m_nFieldOrder;
    m_strCustomFieldOrder = flat.m_strCustomFieldOrder;
    m_hLastBase.SetId(flat.m_nLastBase);
    CPoiObject::ApplyPlayerToServerFlat(flat);
}
