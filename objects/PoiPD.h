// CPoiPD: a meeting point, where a transport picks units up or drops them
// off. An order makes and owns it; the Enter and Exit orders of the units
// that board or leave there name it. It exists only in its time window.
// CReinforcementsPoint: a numbered point of the map editor where scheduled
// reinforcements arrive. CReinforcementUnit: one scheduled reinforcement.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ResourcePtr.h"
#include "objects/Poi.h"
#include "world/Location.h"

class CPoiObject;

// "XQ".
class CPoiPD_Flat : public CBaseObject_Flat {
public:
    static constexpr int kVersion = 1;

    // Tag, version, id, transport, position, at sea, landing point, times,
    // counted boarding and drop-off ids.
    void Serialize(CByteStream& stream) const override;
    // Counts are checked against the bytes left; a bad record marks the stream.
    void Deserialize(CByteStream& stream) override;
    int GetLinkedObjectId() const override { return m_iTransportId; }
    bool GetPosition(float& x, float& y) const override {
        x = m_fX;
        y = m_fY;
        return true;
    }

    int32_t m_iTransportId = 0;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    bool m_bAtSea = false;
    float m_fLandingX = 0.0f;
    float m_fLandingY = 0.0f;
    float m_fStartTime = 0.0f;
    float m_fEndTime = 0.0f;
    std::vector<int32_t> m_lstBoarding;
    std::vector<int32_t> m_lstDropOff;
};

class CPoiPD : public CPoi, public CResourcePtrEventHandler {
public:
    static constexpr float kPickRadius = 7.0f;

    CPoiPD();
    ~CPoiPD() override;

    // Overrides of CPoi
    int AttachToWorld(CWorldDesc* world, int requestedId) override;
    // "XR" (no version), then the CPoi section.
    void Serialize(CByteStream& stream) const override;
    // Counts are checked against the bytes left.
    void Deserialize(CByteStream& stream) override;
    CString GetName() const override;
    bool CanMembersContain(CPoi& object) override;
    bool CanBeEnteredBy(CPoi& object) override { return CanContain(object); }
    bool CanContain(CPoi& object) override;
    CPoi* GetContainer() const override { return nullptr; }
    bool CanReceive(CPoi& object) override;
    bool CanRelease(CPoi& object) override;
    bool IsRemoved() const override;
    bool IsMobileKind() const override { return false; }
    int GetOwner() const override;
    int GetRelationToLocalPlayer() const override;
    float GetPickRadius() const override { return kPickRadius; }
    void SetSelected(bool selected) override;
    const CMaskedBitmap* GetImage() const override { return nullptr; }
    const CMaskedBitmap* GetSmallImage() const override { return nullptr; }
    float GetViewRange() const override { return 0.0f; }
    EObjectClass GetObjectClass() const override { return EObjectClass::PoiPD; }
    void BindMobile(int mobileId) override { SetTransport(mobileId); }
    bool ApplyRecord(const CBaseObject_Flat& flat) override;
    // Operations of its own
    virtual CLocation GetLandingPoint() const { return CLocation(m_fLandingX, m_fLandingY); }
    SMapPoint GetMapPosition() const override { return CPoi::GetMapPosition(); }

    // The time window and the landing point
    void FindLandingPoint();
    bool IsInTimeWindow(float time) const;
    void SetTimes(float start, float end) {
        m_fStartTime = start;
        m_fEndTime = end;
    }
    float GetStartTime() const { return m_fStartTime; }
    float GetEndTime() const { return m_fEndTime; }
    bool IsAtSea() const { return m_bAtSea; }

    // The transport and the lists
    void SetTransport(int id);
    CPoiObject* GetTransport() const;
    int GetTransportId() const { return m_hTransport.GetId(); }
    // Only mobiles are added.
    void AddBoarding(int id);
    void AddDropOff(int id);
    void RemoveBoarding(const CPoiObject& mobile);
    void RemoveDropOff(const CPoiObject& mobile);
    void ClearBoarding() { m_lstBoarding.clear(); }
    void ClearDropOff() { m_lstDropOff.clear(); }
    std::vector<int> GetBoardingIds() const;
    std::vector<int> GetDropOffIds() const;
    // Ends the Exit orders aimed here and puts the carried mobiles of the
    // drop-off list ashore at the landing point.
    void ReleaseDropOffs();

    void FillFlat(CPoiPD_Flat& flat) const;
    void ApplyFlat(const CPoiPD_Flat& flat);

    void OnResourceDeleted(CResourceLink* link) override;

private:
    using CMobileHandle = CResourceUPtr<CPoiObject>;
    // A handle bound to the world's table with this point as its handler.
    std::unique_ptr<CMobileHandle> MakeHandle(int id);
    bool AddMobile(std::vector<std::unique_ptr<CMobileHandle>>& list, int id);
    float CurrentTime() const;

    CMobileHandle m_hTransport;
    bool m_bAtSea = false;
    float m_fLandingX = 0.0f;
    float m_fLandingY = 0.0f;
    float m_fStartTime = 0.0f;
    float m_fEndTime = 0.0f;
    std::vector<std::unique_ptr<CMobileHandle>> m_lstBoarding;
    std::vector<std::unique_ptr<CMobileHandle>> m_lstDropOff;
};

class CReinforcementsPoint : public CPoi {
public:
    CReinforcementsPoint();
    ~CReinforcementsPoint() override;

    // "Zb", version byte 1, the number, then the CPoi section.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;
    void SetSelected(bool selected) override { m_bSelected = selected; }
    bool IsSelected() const override { return m_bSelected; }
    bool IsMobileKind() const override { return false; }
    const CMaskedBitmap* GetImage() const override { return nullptr; }
    const CMaskedBitmap* GetSmallImage() const override { return nullptr; }
    float GetViewRange() const override { return 0.0f; }
    // The label drawn 35 units above the point.
    CString GetLabelText() const;

    int32_t m_iNumber = 0;
    int32_t m_iLabelWidth = 0;  // 0 until the label is made

private:
    bool m_bSelected = false;
};

// One scheduled reinforcement.
class CReinforcementUnit {
public:
    static constexpr uint8_t kVersion = 1;

    // Version byte 1, location id, player, wide unit name, wide unit type, turn.
    void Write(CByteStream& stream) const;
    // False (stream marked bad) on an unknown version or short data.
    bool Read(CByteStream& stream);

    int32_t m_iLocationId = 0;
    int32_t m_iPlayer = 0;
    CString m_strUnitName;
    CString m_strUnitType;
    int32_t m_iArrivalTurn = 0;
};
