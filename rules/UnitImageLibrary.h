// CUnitImageLibrary: one unit image per name, shared by every template that
// names it. A name ending in ".unit2" is read from that file, any other from
// its described folder. The graphics bundle keeps one library for the run;
// the images live as long as the library.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"

class CUnitTemplateImage;

class CUnitImageLibrary {
public:
    CUnitImageLibrary();
    ~CUnitImageLibrary();
    CUnitImageLibrary(const CUnitImageLibrary&) = delete;
    CUnitImageLibrary& operator=(const CUnitImageLibrary&) = delete;

    // The image held under the name, or a new one read now and kept (also when
    // its reading failed: it then shows the default picture).
    CUnitTemplateImage* LoadUnitImage(const CString& name);
    // The image held under the name, or null.
    CUnitTemplateImage* FindUnitImage(const CString& name) const;
    int GetCount() const { return static_cast<int>(m_images.size()); }
    // The image of the index in load order, or null.
    CUnitTemplateImage* GetImage(int index) const;
    // A new, empty image kept at the end under the name.
    CUnitTemplateImage* AddNewImage(const CString& name);

private:
    struct Entry;
    std::vector<std::unique_ptr<Entry>> m_images;  // in load order
};
