/*
 * Keeps the process-wide choice of who answers message boxes, progress reports and sounds. Callers
 * reach it through GetHostServices, which gives the quiet implementation until SetHostServices
 * installs another. The recording implementation stores what it is asked to show, under one mutex,
 * so that it can be read back later.
 */
#include "platform/HostServices.h"

#include <atomic>

namespace qel {

namespace {
CQuietHostServices g_quiet;
std::atomic<IHostServices*> g_services{&g_quiet};
}  // namespace

int CQuietHostServices::MessageBox(const CString&, const CString&, unsigned type) {
    // The low four bits hold the button set; icon and default-button flags lie above them and must
    // not affect the choice.
    switch (type & 0xF) {
        case MB_YESNO:
        case MB_YESNOCANCEL: return IDYES;
        default: return IDOK;
    }
}

int CRecordingHostServices::MessageBox(const CString& text, const CString& caption, unsigned type) {
    std::lock_guard lock(m_mutex);
    m_boxes.push_back({text, caption, type});
    return m_answer;
}

void CRecordingHostServices::ReportProgress(int percent) {
    std::lock_guard lock(m_mutex);
    m_progress.push_back(percent);
}

void CRecordingHostServices::PlaySound(const CString& name) {
    std::lock_guard lock(m_mutex);
    m_sounds.push_back(name);
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on
// recording.
std::vector<CRecordingHostServices::Box> CRecordingHostServices::Boxes() const {
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

std::vector<int> CRecordingHostServices::Progress() const {
    std::lock_guard lock(m_mutex);
    return m_progress;
}

std::vector<CString> CRecordingHostServices::Sounds() const {
    std::lock_guard lock(m_mutex);
    return m_sounds;
}

// Empties the records but leaves the prepared answer as it was.
void CRecordingHostServices::Clear() {
    std::lock_guard lock(m_mutex);
    m_boxes.clear();
    m_progress.clear();
    m_sounds.clear();
}

void CRecordingHostServices::SetAnswer(int answer) {
    std::lock_guard lock(m_mutex);
    m_answer = answer;
}

IHostServices& GetHostServices() { return *g_services.load(); }

// Only the pointer is kept: the object stays the caller's and must outlive its use here. Null
// brings the quiet implementation back, so GetHostServices always has an object to return.
void SetHostServices(IHostServices* services) { g_services.store(services ? services : &g_quiet); }

namespace {
std::atomic<bool> g_bPictureBoxesQuiet{false};
}  // namespace

void SetPictureErrorBoxesQuiet(bool quiet) { g_bPictureBoxesQuiet = quiet; }
bool ArePictureErrorBoxesQuiet() { return g_bPictureBoxesQuiet; }

void ShowPictureErrorBox(const CString& text) {
    if (!g_bPictureBoxesQuiet) ShowMessageBox(text);
}

}  // namespace qel
