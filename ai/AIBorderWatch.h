// CAIBorderWatch: each planning pass a computer player looks at the units of
// neutral nations inside its territory, classifies how each moved during the
// last turn, records a border violation against each human neutral nation
// with units there and writes that nation a note, at most once a turn.
#pragma once

#include <functional>
#include <vector>

#include "ai/AIBrainMembers.h"

class CAIBrain;
class CAIUnit;
struct CAIMail;
class CWorldDescServer;

class CAIBorderWatch : public IAIBorderWatch {
public:
    enum EMovement { kCrossed = 1, kWithdrawing = 2, kHolding = 3, kAdvancing = 4 };

    CAIBorderWatch() = default;
    void SetBrain(CAIBrain* brain) override { m_pBrain = brain; }
    // Where the notes go; without one they leave as mail of the server world.
    using MailSender = std::function<void(const CAIMail&)>;
    void SetMailSender(MailSender sender) { m_MailSender = std::move(sender); }

    // Sets m_nBorderMovement of the neutral units standing in last turn's territory.
    void ClassifyForeignUnits() override;
    void SendBorderNotes() override { CheckBorderViolations(); }
    // Records the violations and sends the notes.
    void CheckBorderViolations();

    // The movement of a unit from p0 (at the start of the turn) to p (now).
    static int ClassifyMovement(const CWorldDescServer& world, int player, float x0, float y0, float x, float y);

private:
    CAIBrain* m_pBrain = nullptr;
    MailSender m_MailSender;
};
