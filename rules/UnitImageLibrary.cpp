/*
 * Keeps unit images in a list searched by name, so a second request for a name returns the image
 * already held. LoadUnitImage searches first and reads only on a miss; AddNewImage appends without
 * searching.
 */
#include "rules/UnitImageLibrary.h"

#include "core/BCString.h"
#include "rules/UnitTemplateImage.h"

// Defined here because it holds the image by value, and the header only declares that type.
struct CUnitImageLibrary::Entry {
    CString m_strName;            // the name it was asked for by
    CUnitTemplateImage m_Image;
};

CUnitImageLibrary::CUnitImageLibrary() = default;
// Must stay below Entry: deleting the entries needs the complete type.
CUnitImageLibrary::~CUnitImageLibrary() = default;

CUnitTemplateImage* CUnitImageLibrary::FindUnitImage(const CString& name) const {
    for (const auto& entry : m_images)
        if (entry->m_strName == name) return &entry->m_Image;
    return nullptr;
}

CUnitTemplateImage* CUnitImageLibrary::LoadUnitImage(const CString& name) {
    if (CUnitTemplateImage* held = FindUnitImage(name)) return held;
    auto entry = std::make_unique<Entry>();
    entry->m_strName = name;
    if (CBCString::EndsWith(name, L".unit2"))
        entry->m_Image.ReadUnit2(name);
    else
        entry->m_Image.ReadImageDesc(name);
    // Each entry has its own allocation, so image pointers already handed out stay valid when the
    // vector grows.
    m_images.push_back(std::move(entry));
    return &m_images.back()->m_Image;
}

CUnitTemplateImage* CUnitImageLibrary::GetImage(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return &m_images[static_cast<size_t>(index)]->m_Image;
}

// If the name is already held, FindUnitImage goes on returning the earlier image.
CUnitTemplateImage* CUnitImageLibrary::AddNewImage(const CString& name) {
    auto entry = std::make_unique<Entry>();
    entry->m_strName = name;
    m_images.push_back(std::move(entry));
    return &m_images.back()->m_Image;
}
