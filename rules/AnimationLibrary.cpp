/*
 * Loads animations by name on demand, together with the animations they refer to. EnsureLoaded
 * first looks among what is loaded, then tries the template source, then a compound's ".animation"
 * file. A compound read that way asks the library for its land, water and part animations, which
 * may be compounds themselves, so loading is recursive. The list of files read is what ends that
 * recursion.
 */
#include "rules/AnimationLibrary.h"

#include <cstdlib>
#include <string>

#include "core/BCXMLDocument.h"
#include "core/BCXMLItem.h"
#include "core/DocumentFileName.h"
#include "platform/File.h"
#include "rules/AnimationTemplate.h"
#include "rules/UnitImageEnvironment.h"

namespace {
// The suffix follows the name directly: "Smoke" with ".animation" is a file beside the folders,
// with "\_ImageDesc.anim" a file inside the folder "Smoke".
CString AnimationFolderPath(const CString& name, const wchar_t* suffix) {
    return qel::ResolveProgramPath(L"Data\\Images\\Animations\\" + name + suffix);
}

float FloatOf(const CBCXMLItem& item, const char* tag) {
    return static_cast<float>(std::atof(item.GetChildValue(tag).c_str()));
}

// "x,y": the integer at the start and the one after the first comma (0 without).
std::pair<int, int> OffsetOf(const std::string& text) {
    // "12,-5" gives {12, -5} and "12" gives {12, 0}; atol stops at the comma, so the text needs no
    // splitting.
    const size_t comma = text.find(',');
    const int y = comma == std::string::npos ? 0 : static_cast<int>(std::atol(text.c_str() + comma + 1));
    return {static_cast<int>(std::atol(text.c_str())), y};
}
}  // namespace

std::pair<int, int> CCompoundAnimationDesc::PickOffset() const {
    if (m_offsets.empty()) return {0, 0};
    // With 3 offsets a random 7 picks index 1; the empty list has returned above, as the remainder
    // by 0 is undefined.
    return m_offsets[static_cast<size_t>(std::rand()) % m_offsets.size()];
}

void CCompoundAnimationDesc::EnsureReferencesLoaded(CAnimationLibrary& library) const {
    if (!m_strIfOnLand.IsEmpty()) library.EnsureLoaded(m_strIfOnLand);
    if (!m_strIfOnWater.IsEmpty()) library.EnsureLoaded(m_strIfOnWater);
    // Loading a reference can append to the library, never to this description.
    for (const auto& part : m_parts) library.EnsureLoaded(part->m_strName);
}

void CAnimationLibrary::EnsureLoaded(const CString& name) {
    if (!IsPlainFileName(name)) return;
    if (FindCompound(name) || FindTemplate(name)) return;
    // A template that fails to load falls through to the compound file of the same name.
    if (IAnimationTemplateSource* source = qel::GetAnimationTemplateSource();
        source && qel::FileExists(AnimationFolderPath(name, L"\\_ImageDesc.anim")) &&
        source->LoadAnimationTemplate(name))
        return;
    // FindCompound goes by the name inside the file, which may differ from the file's. This list
    // holds file names, so such a file, or one that failed to parse, is not read again.
    for (const CString& read : m_filesRead)
        if (read == name) return;
    if (!qel::FileExists(AnimationFolderPath(name, L".animation"))) return;
    if (CCompoundAnimationDesc* desc = LoadCompound(name)) desc->EnsureReferencesLoaded(*this);
}

CCompoundAnimationDesc* CAnimationLibrary::LoadCompound(const CString& name) {
    if (!IsPlainFileName(name)) return nullptr;
    // Noted before parsing and before any reference is followed, so two compounds that name each
    // other do not load for ever.
    m_filesRead.push_back(name);
    CBCXMLDocument document;
    if (!document.LoadFile(AnimationFolderPath(name, L".animation"), "Compound")) return nullptr;
    const CBCXMLItem* root = document.GetRoot().FindChild("Compound");
    if (!root) return nullptr;

    auto desc = std::make_unique<CCompoundAnimationDesc>();
    desc->m_strName = CString(root->GetChildValue("Name"));
    desc->m_fAimAhead = FloatOf(*root, "AimAhead");
    desc->m_fExtraViewRange = FloatOf(*root, "ExtraViewRange");
    desc->m_strIfOnLand = CString(root->GetChildValue("IfOnLand"));
    desc->m_strIfOnWater = CString(root->GetChildValue("IfOnWater"));
    const int offsets = root->CountChildren("Offset");
    for (int i = 0; i < offsets; ++i) desc->m_offsets.push_back(OffsetOf(root->GetChildValue("Offset", i)));
    const int parts = root->CountChildren("SubAnim");
    for (int i = 0; i < parts; ++i) {
        const CBCXMLItem* sub = root->FindChild("SubAnim", i);
        if (!sub) continue;
        auto part = std::make_unique<CSimpleAnimationDesc>();
        part->m_strName = CString(sub->GetChildValue("Name"));
        part->m_fOffsetX = FloatOf(*sub, "OffsetX");
        part->m_fOffsetY = FloatOf(*sub, "OffsetY");
        const double order = std::atof(sub->GetChildValue("DrawOrder").c_str());
        // Converting a double that int cannot hold is undefined, so 3e9 becomes 0, as does a NaN,
        // which fails both comparisons; 2.9 becomes 2.
        part->m_iDrawOrder = order > -2e9 && order < 2e9 ? static_cast<int>(order) : 0;
        part->m_fSize = FloatOf(*sub, "Size");
        part->m_fStartTime = FloatOf(*sub, "StartTime");
        part->m_fDuration = FloatOf(*sub, "Duration");
        desc->m_parts.push_back(std::move(part));
    }
    m_compounds.push_back(std::move(desc));
    // The library keeps ownership; the pointer holds until Clear.
    return m_compounds.back().get();
}

CCompoundAnimationDesc* CAnimationLibrary::FindCompound(const CString& name) const {
    for (const auto& desc : m_compounds)
        if (desc->m_strName == name) return desc.get();
    return nullptr;
}

CAnimationTemplate* CAnimationLibrary::FindTemplate(const CString& name) const {
    IAnimationTemplateSource* source = qel::GetAnimationTemplateSource();
    return source ? source->FindAnimationTemplate(name) : nullptr;
}

void CAnimationLibrary::Clear() {
    m_compounds.clear();
    // Must go along with the compounds, or EnsureLoaded would take their files as read and never
    // load them again.
    m_filesRead.clear();
}
