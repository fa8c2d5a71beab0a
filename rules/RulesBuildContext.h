// The rest of what buildings, technologies and build options ask of the running
// game, beyond the rules context: the current unit set, the world the game
// screen shows, and the pictures of the graphics bundle. The program's context
// implements both interfaces; the rules find this one through the installed
// context, and without it answer as if no game were running.
#pragma once

#include <memory>

#include "platform/String.h"
#include "rules/RulesContext.h"

class CUnitTemplate;
class CUnitset;

namespace qel {

// A picture or sprite made by the program's graphics layer; opaque to the rules.
class CRulesPicture {
public:
    virtual ~CRulesPicture() = default;
};

}  // namespace qel

class IRulesBuildContext : public IRulesContext {
public:
    IRulesBuildContext* AsBuildContext() override { return this; }
    // The unit set of the running game, or null.
    virtual CUnitset* GetCurrentUnitset() const { return nullptr; }
    // The owner of the world the game screen shows (0 when none), and what it knows.
    virtual int GetShownWorldPlayer() const { return 0; }
    virtual bool ShownWorldKnowsTechnology(const CString& /*tech*/) const { return false; }

    // Pictures
    // A picture file, with white (0xFFFFFF) as key colour when keyWhite; null when unreadable.
    virtual std::shared_ptr<qel::CRulesPicture> LoadPicture(const CString& /*path*/, bool /*keyWhite*/) {
        return nullptr;
    }
    // A picture file scaled to a square sprite of that size; null when unreadable.
    virtual std::shared_ptr<qel::CRulesPicture> LoadSprite(const CString& /*path*/, int /*size*/) {
        return nullptr;
    }
    // A unit template's picture and sprite, from its unit image; null when none.
    virtual const qel::CRulesPicture* GetUnitTemplatePicture(const CUnitTemplate* /*t*/) const { return nullptr; }
    virtual const qel::CRulesPicture* GetUnitTemplateSprite(const CUnitTemplate* /*t*/) const { return nullptr; }
    // The graphics bundle's money picture and sprite, and its default technology picture.
    virtual const qel::CRulesPicture* GetMoneyPicture() const { return nullptr; }
    virtual const qel::CRulesPicture* GetMoneySprite() const { return nullptr; }
    virtual const qel::CRulesPicture* GetDefaultTechnologyPicture() const { return nullptr; }
    // The graphics bundle's two shared unit symbols (index 0 or 1), as a
    // picture for dialogs and as a map sprite.
    virtual const qel::CRulesPicture* GetUnitSymbolPicture(int /*index*/) const { return nullptr; }
    virtual const qel::CRulesPicture* GetUnitSymbolSprite(int /*index*/) const { return nullptr; }
};

namespace qel {
// The installed context when it also answers these questions, else null.
IRulesBuildContext* GetRulesBuildContext();
}  // namespace qel
