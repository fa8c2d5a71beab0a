// CAnimationLibrary: the unit set's compound animation descriptions, each read
// from "Data\Images\Animations\<name>.animation" and naming the templates
// (or further descriptions) shown together. Templates themselves live in the
// graphics bundle's list (IAnimationTemplateSource); the library refers to
// them by name only.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/String.h"

class CAnimationTemplate;
class CAnimationLibrary;

// One part of a compound description.
struct CSimpleAnimationDesc {
    CString m_strName;          // template to show, or "Image-Flash" / "Image-FlashSmall"
    float m_fStartTime = 0.0f;  // seconds after the compound starts
    float m_fOffsetX = 0.0f;    // world units from the compound's point
    float m_fOffsetY = 0.0f;
    int m_iDrawOrder = 0;       // layer of a flash (other parts take their template's)
    float m_fDuration = 0.0f;   // run time of a cycling part; fade time of a flash
    float m_fSize = 0.0f;       // size of a flash, world units
};

struct CCompoundAnimationDesc {
    CString m_strName;
    float m_fAimAhead = 0.0f;       // turns of the target's velocity to aim ahead
    float m_fExtraViewRange = 0.0f; // added to the viewing radius of who sees it
    CString m_strIfOnLand;          // description used instead on land
    CString m_strIfOnWater;         // description used instead on water
    std::vector<std::pair<int, int>> m_offsets;                 // candidate displacements
    std::vector<std::unique_ptr<CSimpleAnimationDesc>> m_parts;  // in file order

    // One offset picked with rand(), (0, 0) without offsets.
    std::pair<int, int> PickOffset() const;
    // Makes the land and water variants and every part's name available.
    void EnsureReferencesLoaded(CAnimationLibrary& library) const;
};

class CAnimationLibrary {
public:
    CAnimationLibrary() = default;
    ~CAnimationLibrary() = default;
    CAnimationLibrary(const CAnimationLibrary&) = delete;
    CAnimationLibrary& operator=(const CAnimationLibrary&) = delete;

    // Makes a description or template of that name available: a known one
    // is kept; else the bundle's "_ImageDesc.anim" template; else the
    // ".animation" description with everything it names. A name that is not
    // a bare file name loads nothing.
    void EnsureLoaded(const CString& name);
    // Reads the ".animation" file of that name and appends its description;
    // null when the file is missing, unreadable or has no "Compound" root.
    CCompoundAnimationDesc* LoadCompound(const CString& name);
    // The first description in load order with that name (case-sensitive).
    CCompoundAnimationDesc* FindCompound(const CString& name) const;
    // The first template of the bundle's list with that name, else null.
    CAnimationTemplate* FindTemplate(const CString& name) const;
    // Deletes every description and forgets the files read.
    void Clear();
    int GetCount() const { return static_cast<int>(m_compounds.size()); }

private:
    std::vector<std::unique_ptr<CCompoundAnimationDesc>> m_compounds;  // load order
    // ".animation" files already read (by file name): one whose "Name"
    // differs from its file name is read once, not on every request.
    std::vector<CString> m_filesRead;
};
