/*
 * Takes document file names apart at their dots and tests whether names may be joined to a folder.
 * The split first notes where up to three dots lie, then cuts out the parts between them according
 * to how many it met. RemoveVersionFromFileName is built on that split, while the two checks read
 * the characters directly and don't depend on it.
 */
#include "core/DocumentFileName.h"

#include <array>

void SplitDocumentFileName(const CString& name, CString* title, CString* author, CString* version,
                           CString* extension) {
    // Copied before the outputs are cleared, so one of them may be the same string as name.
    CString base = name;
    int slash = base.ReverseFind(L'\\');
    if (slash >= 0) base = base.Mid(slash + 1);
    for (CString* out : {title, author, version, extension})
        if (out) out->Empty();

    std::array<int, 3> dots{};
    int count = 0;
    for (int i = 0; i < base.GetLength(); ++i) {
        if (base[i] != L'.') continue;
        // The outputs were emptied above, so leaving here keeps them all empty.
        if (count == 3) return;  // four or more dots
        dots[static_cast<size_t>(count++)] = i;
    }
    auto set = [&base](CString* out, int from, int to) {
        if (out) *out = base.Mid(from, to - from);
    };
    int end = base.GetLength();
    switch (count) {
        case 1:
            set(title, 0, dots[0]);
            set(extension, dots[0] + 1, end);
            break;
        case 2:
            set(title, 0, dots[0]);
            set(author, dots[0] + 1, dots[1]);
            set(extension, dots[1] + 1, end);
            break;
        case 3:
            set(title, 0, dots[0]);
            set(author, dots[0] + 1, dots[1]);
            set(version, dots[1] + 1, dots[2]);
            set(extension, dots[2] + 1, end);
            break;
        default:
            break;
    }
}

CString RemoveVersionFromFileName(const CString& name) {
    CString title, author, extension;
    SplitDocumentFileName(name, &title, &author, nullptr, &extension);
    // Both dots are written even when a part is missing: "Europe.map" becomes "Europe..map", and a
    // name without dots becomes "..".
    return title + L"." + author + L"." + extension;
}

bool IsValidFileName(const CString& name) {
    if (name.Find(L"..") >= 0) return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        wchar_t c = name[i];
        bool ok = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L' ' ||
                  c == L'-' || c == L'.';
        if (!ok) return false;
    }
    return true;
}

bool IsPlainFileName(const CString& name) {
    if (name.IsEmpty() || name == L"." || name == L"..") return false;
    for (int i = 0; i < name.GetLength(); ++i)
        if (name[i] == L'\\' || name[i] == L'/' || name[i] == L':' || name[i] < 0x20) return false;
    return true;
}
