// CAnimationLibrary: the unit set's named animations (the compound combat and
// effect animations), found or loaded by name. The animations belong to the
// object layer above the rules, which installs the loader at start-up; without
// one nothing loads and FindOrLoad answers null.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/String.h"

namespace qel {

// An animation made by the object layer; opaque to the rules.
class CRulesAnimation {
public:
    virtual ~CRulesAnimation() = default;
};

// Loads the animation of that name from "Data\Images\Animations\"; null when
// it cannot be loaded.
using RulesAnimationLoader = std::function<std::unique_ptr<CRulesAnimation>(const CString& name)>;
// Installs the loader (an empty one removes it). Set once at start-up.
void SetRulesAnimationLoader(RulesAnimationLoader loader);

}  // namespace qel

class CAnimationLibrary {
public:
    // The held animation of that name, else the loaded one (kept); null when
    // it cannot be loaded, so the next request tries again.
    qel::CRulesAnimation* FindOrLoad(const CString& name);
    qel::CRulesAnimation* Find(const CString& name) const;
    // Deletes every held animation.
    void Clear() { m_animations.clear(); }
    int GetCount() const { return static_cast<int>(m_animations.size()); }

private:
    std::vector<std::pair<CString, std::unique_ptr<qel::CRulesAnimation>>> m_animations;  // load order
};
