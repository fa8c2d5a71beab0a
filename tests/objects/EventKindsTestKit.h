// Small fixtures for the event kinds' tests: an owned object that records
// what the events ask of the classes above it, and a server world.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "objects/PoiObject.h"
#include "platform/TextCodec.h"
#include "world/WorldDesc.h"

namespace qel::test {

// An owned object of any kind that records what the events ask of the
// classes above it (mobiles, cities, units).
class EventTestObject : public CPoiObject {
public:
    // Sets the inherited kind and id directly. Mobility is a separate flag, so a test may pair it
    // with any kind.
    EventTestObject(int kind, bool mobile, int id = 0) : m_bMobile(mobile) {
        m_nKind = kind;
        m_iId = id;
    }

    bool IsMobileKind() const override { return m_bMobile; }
    const CMaskedBitmap* GetImage() const override { return nullptr; }
    const CMaskedBitmap* GetSmallImage() const override { return nullptr; }
    float GetViewRange() const override { return 10.0f; }
    float GetRangeAgainst(CPoiObject&) override { return 0.0f; }
    float GetMaxRange() const override { return 0.0f; }
    void AddSelectableObjects(std::vector<CPoiObject*>&) override {}
    // True for every kind, so one test object can carry another.
    bool IsContainer() const override { return true; }

    // The base class runs first, so the motion really takes effect as well as being logged.
    void SetMotion(float startTime, float x, float y, float vx, float vy) override {
        CPoiObject::SetMotion(startTime, x, y, vx, vy);
        m_Log.push_back("motion " + Numbers({startTime, x, y, vx, vy}));
    }
    // Only logged: the base class is not called, and the same holds for the airfield, 3D placement
    // and animation calls below.
    void SetGhost(bool ghost) override { m_Log.push_back(ghost ? "ghost" : "no ghost"); }
    void SetLastBase(int containerId) override { m_iLastBase = containerId; }
    int GetLastBase() const override { return m_iLastBase; }
    void SetCityCoastal(bool coastal) override { m_bCoastal = coastal; }
    bool IsCityCoastal() const override { return m_bCoastal; }
    void SetPopulation(float population) override { m_fPopulation = population; }
    float GetPopulation() const override { return m_fPopulation; }
    void SetResourceAmount(int amount) override { m_iAmount = amount; }
    void SetBuildingAirfield(bool building, float done) override {
        m_Log.push_back(std::string(building ? "building " : "not building ") + Numbers({done}));
    }
    CString GetTemplateName() const override { return m_strTemplate; }
    void SetTemplateByName(const CString& name) override { m_strTemplate = name; }
    // Logs just the first of the twelve numbers.
    void SetLocation3D(const float (&placement)[12]) override { m_Log.push_back("3d " + Numbers({placement[0]})); }
    void PlayAnimationNamed(const CString& name, int targetId) override {
        // Gives lines such as "play Die 0", which tests compare letter by letter, so the format
        // must stay.
        m_Log.push_back("play " + qel::WideToUtf8(name) + " " + std::to_string(targetId));
    }

    std::vector<std::string> m_Log;
    int m_iLastBase = 0;
    bool m_bCoastal = false;
    float m_fPopulation = 0.0f;
    int m_iAmount = 0;
    CString m_strTemplate;

private:
    // Joins the values with commas, each times 100 and cut to a whole number, which keeps float
    // formatting out of the log. For example 3.25 and -1.5 give "325,-150", and anything past the
    // second decimal is dropped toward zero.
    static std::string Numbers(std::initializer_list<float> values) {
        std::string out;
        for (float v : values) out += (out.empty() ? "" : ",") + std::to_string(static_cast<int>(v * 100));
        return out;
    }
    bool m_bMobile;
};

// Differs from the plain world only in its answer to IsServerWorld; the constructors are
// inherited.
class ServerWorld : public CWorldDesc {
public:
    using CWorldDesc::CWorldDesc;
    bool IsServerWorld() const override { return true; }
};

}  // namespace qel::test
