// CSMUDetailsWindow: the scrollable pane that describes one shareable
// document (map, scenario, rules set or saved game) as labelled rows, with a
// small map picture drawn from the header's preview grid, and, for a file on
// the server, its statistics and five vote stars. The owner hands it a header
// and calls BuildPage after every change.
#pragma once

#include <string>

#include "platform/String.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/content/ContentLook.h"

class CBCButton;
class CBCStatic2;
class CHeaderInformationForFile;

// What the content browser knows of a listed file beyond its header.
struct CContentMarks {
    bool m_bOnServer = false;      // the file is shared on the server
    bool m_bServerCurrent = false;
    bool m_bLocalNewer = false;    // the local copy is newer than the shared one
    bool m_bServerNewer = false;   // the shared copy is newer than the local one
    int m_iMyVote = 0;             // the signed-in user's vote, 0 none
    CString m_strUploadDate;
};

class CSMUDetailsWindowObserver {
public:
    virtual ~CSMUDetailsWindowObserver() = default;
    virtual void OnScoreChanged(const CString& fileThread, int yourVote, float newScore, int newVotes,
                                float newPopularity) {
        (void)fileThread, (void)yourVote, (void)newScore, (void)newVotes, (void)newPopularity;
    }
};

// Commands of the pane
constexpr UINT kDetailsVoteFirst = 8825;    // to 8829: one to five stars
constexpr UINT kDetailsBrowseRules = 8876;
constexpr UINT kDetailsRulesLink = 8675;    // left to the parent
constexpr UINT kDetailsAuthor = 11000;      // 11001 upward: derived-from authors
constexpr UINT kDetailsRulesAuthor = 1000;

class CSMUDetailsWindow : public CGeneralSubWindow2 {
public:
    static constexpr int kPreviewWidth = 235;
    static constexpr int kPreviewHeight = 100;

    CSMUDetailsWindow();
    ~CSMUDetailsWindow() override;

    // The header shown (not owned; null shows nothing) and, for a listed file,
    // what is known of it on the server (copied).
    void SetFileHeader(CHeaderInformationForFile* header, const CContentMarks* marks = nullptr);
    CHeaderInformationForFile* GetFileHeader() const { return m_pHeader; }
    CContentMarks& GetMarks() { return m_marks; }
    // Rebuilds the whole pane for the header.
    void BuildPage();

    // The preview picture
    void DrawMapPreview(int width, int height, const std::string& grid);
    void ClearMapPreview();
    CMaskedBitmap& GetPreviewBitmap() { return m_bmpPreview; }

    // "Data\Images\0xStars.bmp" to "50Stars.bmp" in half-star steps.
    static const wchar_t* GetScoreImageName(float score);
    CMaskedBitmap* GetScoreImage(float score);

    // Voting: the request on the calling thread; true when the server took it.
    bool SendVote(const CString& fileThread, int score);
    void ResetVoteStars();
    void OnVoteStar(int stars);
    void OnBrowseRulesSets();

    // The star buttons of the page (null without), and the created controls.
    CBCButton* GetVoteStar(int index) const { return m_apStars[index]; }
    const CContentControls& GetControls() const { return m_controls; }
    const CString& GetLinkTarget() const { return m_strLinkTarget; }

    bool m_bServerRows = true;
    CSMUDetailsWindowObserver* m_pObserver = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CBCStatic2* Label(const CString& text, int x, int y, int width, int height, CFont* font);
    int Row(int y, int textId, const wchar_t* english, const CString& value);
    int WrappedRow(int y, int textId, const wchar_t* english, const CString& text, int wrapWidth, int x);
    int AuthorRows(int y, const CString& author, const CString& derivedFrom);
    int ServerRows(int y, bool versionNotes);
    int NoteBox(int y, const CString& text);
    CString RulesLinkText(const CString& fileId);
    void BuildMapPage();
    void BuildScenarioPage();
    void BuildUnitsetPage();
    void BuildGamePage();
    void BuildBadFilePage();
    void ShowPreviewFromGrid(int width, int height, const std::string& grid);
    void StorePreviewPixels(const std::vector<uint32_t>& rgba);

    CHeaderInformationForFile* m_pHeader = nullptr;
    CContentMarks m_marks;
    CContentControls m_controls;
    CBCButton* m_apStars[5] = {};
    std::unique_ptr<CBCStatic2> m_pPreviewBox;
    CMaskedBitmap m_bmpPreview;
    CString m_strLinkTarget;
};

// Highest score first: true (the existing header goes first) when the new
// header's score is not greater than the existing one's.
bool CompareHeadersByScore(const CHeaderInformationForFile* existing, const CHeaderInformationForFile* added);
