// What the lower libraries need of the program's user interface: a message
// box, a progress report and a sound. The program installs its own at start-up;
// headless runs keep the quiet default, tests install a recording one.
#pragma once

#include <mutex>
#include <vector>

#include "platform/String.h"

// Message box buttons, icons and answers, with the Windows values.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace qel {

class IHostServices {
public:
    virtual ~IHostServices() = default;
    // Shows a message box and returns the button pressed (IDOK, IDYES...).
    virtual int MessageBox(const CString& text, const CString& caption, unsigned type) = 0;
    // Reports progress 0-100 of a long step (world building, image loading).
    virtual void ReportProgress(int percent) = 0;
    // Plays a named sound effect ("" plays nothing).
    virtual void PlaySound(const CString& name) = 0;
};

// Answers every box with its default button and shows nothing.
class CQuietHostServices : public IHostServices {
public:
    int MessageBox(const CString&, const CString&, unsigned type) override;
    void ReportProgress(int) override {}
    void PlaySound(const CString&) override {}
};

// Remembers what was asked, for tests. Thread-safe.
class CRecordingHostServices : public IHostServices {
public:
    struct Box {
        CString text, caption;
        unsigned type;
    };
    int MessageBox(const CString& text, const CString& caption, unsigned type) override;
    void ReportProgress(int percent) override;
    void PlaySound(const CString& name) override;

    std::vector<Box> Boxes() const;
    std::vector<int> Progress() const;
    std::vector<CString> Sounds() const;
    void Clear();
    // The answer the next boxes get (IDOK by default).
    void SetAnswer(int answer);

private:
    mutable std::mutex m_mutex;     // guards everything below
    std::vector<Box> m_boxes;       // boxes shown, oldest first
    std::vector<int> m_progress;    // progress values reported
    std::vector<CString> m_sounds;  // sounds played
    int m_answer = IDOK;            // answer given to every box
};

// The installed services (the quiet ones until something else is installed).
IHostServices& GetHostServices();
// Installs services; null restores the quiet ones. The caller keeps ownership.
void SetHostServices(IHostServices* services);

// While a game is played a picture that cannot be read is only logged (its
// reader logs it) and drawn without: no box stops play for it.
void SetPictureErrorBoxesQuiet(bool quiet);
bool ArePictureErrorBoxesQuiet();
// The OK box of a picture that cannot be read, unless play made them quiet.
void ShowPictureErrorBox(const CString& text);

// Makes picture error boxes quiet while it lives (loading the installed
// pictures of a rules set: a missing file is logged and drawn without).
class CQuietPictureErrors {
public:
    CQuietPictureErrors() : m_bWasQuiet(ArePictureErrorBoxesQuiet()) { SetPictureErrorBoxesQuiet(true); }
    ~CQuietPictureErrors() { SetPictureErrorBoxesQuiet(m_bWasQuiet); }
    CQuietPictureErrors(const CQuietPictureErrors&) = delete;
    CQuietPictureErrors& operator=(const CQuietPictureErrors&) = delete;

private:
    bool m_bWasQuiet;
};

// Shorthand for the common OK box.
inline int ShowMessageBox(const CString& text, const CString& caption = CString(), unsigned type = MB_OK) {
    return GetHostServices().MessageBox(text, caption, type);
}

}  // namespace qel
