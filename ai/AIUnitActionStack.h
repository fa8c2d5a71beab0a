// The participants of a plan: one item per unit action idea, kept in
// ascending order of the idea's time to target. Making an item active keeps
// the plan's capability, the chosen transport's load and (for task-force
// plans) the reservation of the idea's unit or city in step.
#pragma once

#include <memory>
#include <vector>

class CAIUnitActionIdea;
class CAIUnitActionStack;
class CAIUnitTransportMovementDesc;
class CUnit;
class CUnitTemplate;
class IAIActionPlan;

class CAIUnitActionStackItem {
public:
    static constexpr int kCheck = 231987;

    CAIUnitActionStackItem(CAIUnitActionStack* stack, CAIUnitActionIdea* idea);
    ~CAIUnitActionStackItem() { m_nCheck = 0; }
    CAIUnitActionStackItem(const CAIUnitActionStackItem&) = delete;
    CAIUnitActionStackItem& operator=(const CAIUnitActionStackItem&) = delete;

    IAIActionPlan* GetPlan() const;
    // The world unit of the idea's AI unit; null for a city's build idea.
    CUnit* GetUnit() const;
    const CUnitTemplate* GetUnitType() const;
    // Best case: the active flag; task force: the idea holds the reservation.
    bool IsEngaged() const;
    // Task force only: another idea holds the reservation.
    bool IsTakenByOther() const;
    void SetActive(bool active);

    // The chosen transport (one of the idea's descs) and the time with it.
    void SetTarget(CAIUnitTransportMovementDesc* target);
    void DropTarget();
    void RegisterWithTarget();
    void UnregisterFromTarget();
    // Task force: the transport makes its own idea for the project, which
    // the item's idea keeps as its transport idea.
    void HandTargetToIdea();

    bool m_bActive = false;
    int m_nCheck = kCheck;
    CAIUnitActionStack* m_pStack = nullptr;
    CAIUnitActionIdea* m_pIdea = nullptr;  // not owned
    CAIUnitTransportMovementDesc* m_pTarget = nullptr;
    float m_fTime = 0.0f;
};

class CAIUnitActionStack {
public:
    explicit CAIUnitActionStack(IAIActionPlan* plan) : m_pPlan(plan) {}
    ~CAIUnitActionStack() { Clear(); }
    CAIUnitActionStack(const CAIUnitActionStack&) = delete;
    CAIUnitActionStack& operator=(const CAIUnitActionStack&) = delete;

    // A new inactive item, placed after every item of equal or smaller time.
    CAIUnitActionStackItem* AddIdea(CAIUnitActionIdea* idea);
    // Takes the item out and deletes it.
    void RemoveItem(CAIUnitActionStackItem* item);
    void Clear();
    void DeactivateAll();
    int CountEngaged() const;
    CAIUnitActionStackItem* GetFirstEngaged() const;
    // 1,000,000 without engaged items.
    float GetFirstEngagedTime() const;

    IAIActionPlan* GetPlan() const { return m_pPlan; }
    const std::vector<std::unique_ptr<CAIUnitActionStackItem>>& GetItems() const { return m_Items; }

private:
    IAIActionPlan* m_pPlan;
    std::vector<std::unique_ptr<CAIUnitActionStackItem>> m_Items;  // ascending time at insertion
};
