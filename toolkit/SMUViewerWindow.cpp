/*
 * Holds the replaceable factory for the document list and the base window's few operations.
 */
#include "toolkit/SMUViewerWindow.h"

namespace {

SMUViewerFactory& Factory() {
    // Built on first use, so a factory can be installed even while other static objects are being
    // initialised.
    static SMUViewerFactory factory;
    return factory;
}

}  // namespace

CSMUViewerWindow::~CSMUViewerWindow() {
    if (m_hWnd) DestroyWindow();
}

BOOL CSMUViewerWindow::CreateViewer(int x, int y, int width, int height, CWnd* parent) {
    return CWnd::Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(x, y, x + width, y + height), parent, 0);
}

void CSMUViewerWindow::SetListingOn() {
    if (m_bListingOn) return;
    // Set first, so a nested call cannot fill twice.
    m_bListingOn = true;
    FillList();
}

void SetSMUViewerFactory(SMUViewerFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<CSMUViewerWindow> MakeSMUViewerWindow() {
    // Calling an empty std::function would throw; a factory that returns null also falls back to
    // the base.
    if (Factory()) {
        if (auto viewer = Factory()()) return viewer;
    }
    return std::make_unique<CSMUViewerWindow>();
}
