// The unit set's pictures: loading them with progress, releasing them, and
// finding unit images that are not installed.
#include <atomic>

#include "core/Log.h"
#include "platform/HostServices.h"
#include "rules/AnimationLibrary.h"
#include "rules/BuildingDescription.h"
#include "rules/UnitTemplate.h"
#include "rules/UnitTemplateCombatAnimationDesc.h"
#include "rules/UnitTemplateImage.h"
#include "rules/Unitset.h"

namespace {
// Read by the progress and splash windows while images load.
std::atomic<int> g_iImagesLoaded{0};
std::atomic<int> g_iImagesTotal{0};

void RefreshImageProgress() {
    const int total = g_iImagesTotal.load();
    qel::GetHostServices().ReportProgress(total > 0 ? g_iImagesLoaded.load() * 100 / total : 100);
}
}  // namespace

int qel::GetUnitImagesLoaded() { return g_iImagesLoaded.load(); }

int qel::GetUnitImagesTotal() { return g_iImagesTotal.load(); }

CString qel::GetUnitImagesProgressText() {
    return FormatString(L"Loading Images (%d/%d)", g_iImagesLoaded.load(), g_iImagesTotal.load());
}

void CUnitset::LoadImages() {
    // Missing files of the set's pictures are logged and drawn without: this
    // runs as a game or its setup begins, where no box may stop it.
    const qel::CQuietPictureErrors quiet;
    DebugLogBool(true);
    g_iImagesLoaded = 0;
    g_iImagesTotal = static_cast<int>(m_unitTemplates.size());
    RefreshImageProgress();
    DebugLogBool(true);
    for (const auto& t : m_unitTemplates) {
        if (CUnitTemplateImage* image = t->GetImage()) image->LoadSprites();
        for (const auto& desc : t->GetCombatAnimationDescs())
            if (!desc->m_strTargetAnimation.IsEmpty()) m_pAnimationLibrary->EnsureLoaded(desc->m_strTargetAnimation);
        ++g_iImagesLoaded;
        RefreshImageProgress();
    }
    for (const auto& building : m_buildings) building->LoadSprite();
    m_pAnimationLibrary->EnsureLoaded(L"Image-SmokePuff1");
    DebugLogBool(true);
}

void CUnitset::AttachImages() {
    const qel::CQuietPictureErrors quiet;
    for (const auto& t : m_unitTemplates) t->AskImage();
}

void CUnitset::UnloadImages() {
    for (const auto& building : m_buildings) building->ReleaseSprite();
    if (m_pAnimationLibrary) m_pAnimationLibrary->Clear();
}

bool CUnitset::FindMissingUnitImages(std::vector<CString>& missing) {
    m_unitImageNames.clear();
    for (const auto& t : m_unitTemplates) m_unitImageNames.push_back(t->GetImageBase());
    bool none = true;
    for (const CString& name : m_unitImageNames) {
        if (CUnitTemplateImage::UnitImageExists(name)) continue;
        missing.push_back(name);
        none = false;
    }
    return none;
}
