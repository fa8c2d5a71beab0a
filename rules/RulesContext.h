// IRulesContext: what the rules database asks of the running game (the settings,
// the worlds and the graphics bundle). The rules library sits below all of
// them, so the program installs an implementation at start-up and tests fake
// one. Without one installed the rules answer as if no game were running.
#pragma once

#include <vector>

#include "platform/String.h"

class CUnitTemplateImage;
class IRulesBuildContext;

class IRulesContext {
public:
    virtual ~IRulesContext() = default;

    // Settings of the current game
    // The wrap-aware distance in cells between two cells of the current
    // settings; false when no settings record is set up.
    virtual bool GetCellDistance(int x1, int y1, int x2, int y2, float& distance) const = 0;
    // Where GetCellDistance is the plain one, so a hot loop may work it out
    // itself: the square root of dx * dx + dy * dy in float, the steps taken
    // the short way round an axis that wraps. False where it is other.
    struct SCellGrid {
        int cellsX = 0;
        int cellsY = 0;
        bool wrapX = false;
        bool wrapY = false;
    };
    virtual bool GetCellGrid(SCellGrid& /*grid*/) const { return false; }
    // Research rate of the current settings (1.0 when none).
    virtual float GetResearchRate() const { return 1.0f; }

    // Players of the current settings
    virtual bool HasPlayer(int /*player*/) const { return false; }
    virtual CString GetPlayerUnitsubset(int /*player*/) const { return CString(); }
    virtual bool IsHumanPlayer(int /*player*/) const { return false; }
    // Every player number of the current settings, in their order.
    virtual std::vector<int> GetPlayerNumbers() const { return {}; }

    // Known technologies, from the worlds this process holds
    virtual bool HasServerWorld() const { return false; }
    // The server's record of the player's technologies.
    virtual bool ServerKnowsTechnology(int /*player*/, const CString& /*tech*/) const { return false; }
    // The first player world's record of that player's technologies.
    virtual bool FirstPlayerWorldKnowsTechnology(int /*player*/, const CString& /*tech*/) const { return false; }
    // The player's own world on this machine, when there is one.
    virtual bool HasPlayerWorld(int /*player*/) const { return false; }
    virtual bool PlayerWorldKnowsTechnology(int /*player*/, const CString& /*tech*/) const { return false; }
    // The server world's proxy of the player, when there is one.
    virtual bool HasPlayerProxy(int /*player*/) const { return false; }
    virtual bool ProxyKnowsTechnology(int /*player*/, const CString& /*tech*/) const { return false; }
    // The server gives the player a technology (a new game's free technologies).
    virtual void GiveTechnology(int /*player*/, const CString& /*tech*/) {}

    // Graphics bundle
    // The shared unit image of that name, found or loaded; null when none.
    virtual CUnitTemplateImage* LoadUnitImage(const CString& /*name*/) { return nullptr; }
    // The unit image whose picture dialogs and lists show for a template that
    // has none of its own; null when none. Asked on the user-interface thread.
    virtual CUnitTemplateImage* FindUnitPictureImage(const CString& /*name*/) { return nullptr; }

    // The build context this also is, or null: asked by the rules on every
    // build option's cost, so it is a virtual call rather than a cast.
    virtual IRulesBuildContext* AsBuildContext() { return nullptr; }
};

namespace qel {
// The installed context, or null. Installed once at start-up (tests install a fake).
IRulesContext* GetRulesContext();
void SetRulesContext(IRulesContext* context);
}  // namespace qel
