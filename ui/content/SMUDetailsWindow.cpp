/*
 * Shows the details of one saved file header as a scrolled page of labelled rows, with a preview
 * picture and, for files on the server, score and voting rows. SetFileHeader stores what to show;
 * BuildPage then drops the old controls and lays out a page chosen by the header's kind. The row
 * helpers take a y position and return the next free one, so a page is a chain of calls from top
 * to bottom whose last value gives the content height. A press on a vote star runs from OnCommand
 * through OnVoteStar to SendVote, which reports a changed score to the observer.
 */
#include "ui/content/SMUDetailsWindow.h"

#include <cstdio>

#include "core/BCString.h"
#include "core/BCXMLDocument.h"
#include "core/DocumentFileName.h"
#include "core/HeaderInformationForGame.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/HeaderInformationForUnitset.h"
#include "core/LanguageTable.h"
#include "core/RemoteSMUFilesCache.h"
#include "net/BCCurl.h"
#include "platform/Number.h"
#include "platform/TextCodec.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/LoadSaveDialog2.h"
#include "ui/content/ContentRequests.h"
#include "ui/content/ContentSignInDialog.h"

namespace {

constexpr COLORREF kPreviewBackground = RGB(210, 210, 210);
constexpr COLORREF kPreviewBox = RGB(200, 205, 205);
constexpr int kRowStep = 19;

// The colour of a preview cell's code; false for a code that leaves the background.
bool PreviewCellColour(char code, COLORREF& colour) {
    // A code outside this list leaves the colour argument unset, so the caller must test the
    // result before using it.
    switch (code) {
        case '0': colour = RGB(0, 0, 0); return true;
        case '1': colour = RGB(15, 65, 155); return true;
        case '2': colour = RGB(60, 200, 40); return true;
        case '3': colour = RGB(210, 190, 160); return true;
        case '4': colour = RGB(60, 160, 40); return true;
        case '5': colour = RGB(180, 180, 180); return true;
        case '6': colour = RGB(120, 120, 120); return true;
        case '7': colour = RGB(255, 255, 255); return true;
        case '8': colour = RGB(255, 0, 0); return true;
        case '9': colour = RGB(0, 0, 255); return true;
        case 'a': colour = RGB(100, 100, 100); return true;
        default: return false;
    }
}

// Packs a colour into the opaque pixel layout used by the preview. RGB(15, 65, 155) becomes
// 0xFF9B410F, whose lowest byte is the red value 15.
uint32_t ToRgba(COLORREF c) {
    // Bytes R, G, B, A in memory order.
    return static_cast<uint32_t>(GetRValue(c)) | static_cast<uint32_t>(GetGValue(c)) << 8 |
           static_cast<uint32_t>(GetBValue(c)) << 16 | 0xFF000000u;
}

// Formats a language table entry. The looked-up text is the format, so every translation must take
// the same arguments in the same order and with the same types as the English one. The result has
// to fit into 2048 wide characters including the terminator.
CString Formatted(int id, const wchar_t* english, ...) {
    CString format = GetLanguageText(id, english);
    wchar_t buffer[2048];
    va_list args;
    va_start(args, english);
    std::vswprintf(buffer, sizeof buffer / sizeof buffer[0], format.GetString(), args);
    va_end(args);
    return CString(buffer);
}

}  // namespace

CSMUDetailsWindow::CSMUDetailsWindow() {
    m_crBackground = RGB(255, 255, 255);
}

// The star pointers refer to buttons held by m_controls, so they are reset before those are
// cleared. The preview box is not part of m_controls and has to be destroyed separately, while
// this window, its parent, still exists.
CSMUDetailsWindow::~CSMUDetailsWindow() {
    for (auto*& star : m_apStars) star = nullptr;
    m_controls.Clear();
    if (m_pPreviewBox && m_pPreviewBox->m_hWnd) m_pPreviewBox->DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

// Keeps the header by pointer, so it must outlive its use here, but copies the marks. Null marks
// become default ones. The page itself does not change until BuildPage runs.
void CSMUDetailsWindow::SetFileHeader(CHeaderInformationForFile* header, const CContentMarks* marks) {
    m_pHeader = header;
    m_marks = marks ? *marks : CContentMarks();
}

// Rounds the score to the nearest half star, except that a small positive score still gets half a
// star. A score of 3.3 is not below 3.25 but is below 3.75, so it gives 35Stars; 0.1 gives
// 05Stars, and 4.75 or more gives 50Stars.
const wchar_t* CSMUDetailsWindow::GetScoreImageName(float score) {
    if (score <= 0.0f) return L"Data\\Images\\0xStars.bmp";
    static const struct {
        float below;
        const wchar_t* name;
    } steps[] = {{0.75f, L"Data\\Images\\05Stars.bmp"}, {1.25f, L"Data\\Images\\10Stars.bmp"},
                 {1.75f, L"Data\\Images\\15Stars.bmp"}, {2.25f, L"Data\\Images\\20Stars.bmp"},
                 {2.75f, L"Data\\Images\\25Stars.bmp"}, {3.25f, L"Data\\Images\\30Stars.bmp"},
                 {3.75f, L"Data\\Images\\35Stars.bmp"}, {4.25f, L"Data\\Images\\40Stars.bmp"},
                 {4.75f, L"Data\\Images\\45Stars.bmp"}};
    // The first limit above the score wins, so the table must stay in ascending order.
    for (const auto& step : steps)
        if (score < step.below) return step.name;
    return L"Data\\Images\\50Stars.bmp";
}

CMaskedBitmap* CSMUDetailsWindow::GetScoreImage(float score) { return ContentPicture(GetScoreImageName(score)); }

// ---------------------------------------------------------------- preview

void CSMUDetailsWindow::StorePreviewPixels(const std::vector<uint32_t>& rgba) {
    // A fresh picture each time, so no mask made from old pixels survives.
    m_bmpPreview.CreateCompatibleBitmap(nullptr, kPreviewWidth, kPreviewHeight);
    // The rows are packed without padding, four bytes to a pixel, so the vector must hold
    // kPreviewWidth * kPreviewHeight entries.
    m_bmpPreview.CreateFromPixels(kPreviewWidth, kPreviewHeight, rgba.data(), kPreviewWidth * 4, PixelFormat::RGBA);
    // The box was given the address of m_bmpPreview, so a repaint is enough to show the new
    // pixels.
    if (m_pPreviewBox && m_pPreviewBox->m_hWnd) m_pPreviewBox->Invalidate();
}

void CSMUDetailsWindow::ClearMapPreview() {
    StorePreviewPixels(std::vector<uint32_t>(kPreviewWidth * kPreviewHeight, ToRgba(kPreviewBackground)));
}

// Draws one pixel for each cell, centred on the point (117, 50). A 40 by 20 grid starts at x 97
// and y 40 and ends before x 137 and y 60. A grid too large for the picture starts at the left or
// top edge and is cut off at the right or bottom.
void CSMUDetailsWindow::DrawMapPreview(int width, int height, const std::string& grid) {
    std::vector<uint32_t> pixels(kPreviewWidth * kPreviewHeight, ToRgba(kPreviewBackground));
    if (width > 0 && height > 0 && !grid.empty()) {
        const int x0 = std::max(0, 117 - width / 2), y0 = std::max(0, 50 - height / 2);
        const int x1 = std::min(kPreviewWidth, x0 + width), y1 = std::min(kPreviewHeight, y0 + height);
        const size_t length = grid.size();
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Cells are stored row by row. The remainder keeps the index inside a grid with
                // fewer than width * height cells by starting over: with width 10 and 50 cells,
                // row 5 shows row 0 again.
                const size_t cell = (static_cast<size_t>(y - y0) * static_cast<size_t>(width) +
                                     static_cast<size_t>(x - x0)) % length;
                COLORREF colour;
                if (PreviewCellColour(grid[cell], colour)) pixels[y * kPreviewWidth + x] = ToRgba(colour);
            }
    }
    StorePreviewPixels(pixels);
    if (m_hWnd) Invalidate();
}

// Needs the preview box that BuildPage creates. The box is reused from page to page, so both paths
// clear its texts; otherwise "No Image" from an earlier file would stay on top of the next
// preview.
void CSMUDetailsWindow::ShowPreviewFromGrid(int width, int height, const std::string& grid) {
    if (grid.empty() || width <= 0 || height <= 0) {
        ClearMapPreview();
        const CString noImage = GetLanguageText(1274, L"No Image");
        m_pPreviewBox->ClearTexts();
        // Half of the width left over beside the text goes in front of it, which centres the text
        // for any translation.
        m_pPreviewBox->AddText(noImage, (kPreviewWidth - GetTextWidth(noImage, ContentTextFont())) / 2, 45);
        return;
    }
    m_pPreviewBox->ClearTexts();
    DrawMapPreview(width, height, grid);
}

// ---------------------------------------------------------------- rows

CBCStatic2* CSMUDetailsWindow::Label(const CString& text, int x, int y, int width, int height, CFont* font) {
    // Rows are laid out by their text's own width: no inset before it.
    CBCStatic2* label = m_controls.AddLabel(this, text, CRect(x, y, x + width, y + height), font);
    label->m_nCaptionX = 0;
    return label;
}

// Puts a bold label at x 10 and its value 15 pixels after the label's measured end. The value's
// width shrinks as the label grows, so its right edge stays at 265: a label 50 wide puts the value
// at x 75 with a width of 190. An empty value leaves the label alone on the row.
int CSMUDetailsWindow::Row(int y, int textId, const wchar_t* english, const CString& value) {
    const CString label = GetLanguageText(textId, english);
    const int width = GetTextWidth(label, ContentBoldFont());
    Label(label, 10, y, width + 2, 15, ContentBoldFont());
    if (!value.IsEmpty()) Label(value, 10 + width + 15, y, 240 - width, 15, ContentTextFont());
    return y + kRowStep;
}

// Puts the text on its own lines, 15 pixels below the label, and returns a y that depends on the
// wrapped height: text 30 pixels high moves the next row down by 49. Empty text becomes "( none )"
// beside the label and takes one ordinary row.
int CSMUDetailsWindow::WrappedRow(int y, int textId, const wchar_t* english, const CString& text, int wrapWidth,
                                  int x) {
    const CString label = GetLanguageText(textId, english);
    const int width = GetTextWidth(label, ContentBoldFont());
    Label(label, 10, y, width + 2, 15, ContentBoldFont());
    if (text.IsEmpty()) {
        Label(GetLanguageText(58, L"( none )"), 10 + width + 15, y, 100, 15, ContentTextFont());
        return y + kRowStep;
    }
    const CString wrapped = WordWrapText(text, wrapWidth, ContentTextFont());
    // Measured after wrapping with the same width and font, so the label height and the returned
    // position match the lines drawn.
    const CSize size = GetTextSize(wrapped, wrapWidth, ContentTextFont());
    Label(wrapped, x, y + 15, wrapWidth + 5, size.cy + 2, ContentTextFont());
    return y + 15 + size.cy + 4;
}

// Lays out the author and the authors the file was derived from as link buttons. The author uses
// the id kDetailsAuthor and the others count up from kDetailsAuthor + 1; each button also carries
// its author's name in m_strName.
int CSMUDetailsWindow::AuthorRows(int y, const CString& author, const CString& derivedFrom) {
    const CString authorLabel = GetLanguageText(1277, L"Author:");
    int width = GetTextWidth(authorLabel, ContentBoldFont());
    Label(authorLabel, 10, y, width + 2, 15, ContentBoldFont());
    if (!author.IsEmpty()) {
        CBCButton* button = m_controls.AddButton(this, author, CRect(10 + width + 15, y, 10 + width + 17 + GetTextWidth(author, ContentLinkFont()), y + 18),
                                                 kDetailsAuthor, ContentLinkFont());
        button->m_nCaptionX = 1;
        button->m_nUserData1 = 6;
        button->m_nUserData2 = kDetailsAuthor;
        button->m_strName = author;
    }
    y += kRowStep;
    const CString derivedLabel = GetLanguageText(1278, L"Derived From:");
    width = GetTextWidth(derivedLabel, ContentBoldFont());
    Label(derivedLabel, 10, y, width + 2, 15, ContentBoldFont());
    const CString separator = L", ";
    CString rest = derivedFrom;
    CString first = CBCString::TextBefore(rest, separator);
    rest = CBCString::TextAfter(rest, separator);
    if (first.IsEmpty()) first = rest;
    int x = 10 + width + 15;
    UINT id = kDetailsAuthor + 1;
    // Stops at the first empty name, or when the 999 ids from kDetailsAuthor + 1 to kDetailsAuthor
    // + 999 are used up, so the ids stay within their range.
    while (!first.IsEmpty() && id < kDetailsAuthor + 1000) {
        const int w = GetTextWidth(first, ContentLinkFont());
        // A name that would end beyond x 220 moves to a new line. At x 180 a name 60 wide would
        // reach 240, so it starts at x 21, 13 pixels lower; the next name follows 5 pixels after
        // its end.
        if (x + w > 220) {
            x = 21;
            y += 13;
        }
        CBCButton* button = m_controls.AddButton(this, first, CRect(x, y + 2, x + w + 2, y + 16), id, ContentLinkFont());
        button->m_nCaptionX = 1;
        button->m_nUserData1 = 6;
        button->m_nUserData2 = static_cast<intptr_t>(id);
        button->m_strName = first;
        ++id;
        x += w + 5;
        first = CBCString::TextBefore(rest, separator);
        rest = CBCString::TextAfter(rest, separator);
    }
    return y + kRowStep;
}

// Draws a grey box 10 pixels taller than its wrapped text, which starts 5 pixels below the top
// edge. The returned y leaves one pixel below the box, so two notes in a row do not touch.
int CSMUDetailsWindow::NoteBox(int y, const CString& text) {
    const CString wrapped = WordWrapText(text, 225, ContentTextFont());
    const int height = GetTextSize(wrapped, 225, ContentTextFont()).cy;
    CBCStatic2* box = Label(CString(), 10, y, 240, height + 10, ContentTextFont());
    box->m_crBackground = RGB(220, 220, 220);
    box->AddTextBox(wrapped, 7, 5, 228);
    return y + height + 11;
}

// Adds the upload date, vote stars, score, popularity and download count. It returns y unchanged
// when server rows are switched off or the file is not on the server, so pages can call it without
// a test of their own. In that case the star pointers stay null.
int CSMUDetailsWindow::ServerRows(int y, bool versionNotes) {
    if (!m_bServerRows || !m_marks.m_bOnServer) return y;
    CString uploaded = m_marks.m_strUploadDate;
    if (!uploaded.IsEmpty()) uploaded += L" " + GetLanguageText(1281, L"(Server Time)");
    y = Row(y, 1280, L"Uploaded:", uploaded);

    const CString voteLabel = GetLanguageText(1282, L"Your Vote:");
    const int width = GetTextWidth(voteLabel, ContentBoldFont());
    Label(voteLabel, 10, y, width + 2, 15, ContentBoldFont());
    // The file name without its version identifies the thread being voted on. Each star keeps it
    // in m_strName, where OnVoteStar reads it back.
    const CString thread = m_pHeader->MakeFileNameWithoutVersion();
    for (int k = 0; k < 5; ++k) {
        const int x = 10 + width + 20 + k * 15;
        // The id holds the star's index, which OnCommand turns back into a vote of 1 to 5. The
        // pointer kept in m_apStars lets the pictures be changed later without a new page.
        CBCButton* star = m_controls.AddButton(this, CString(), CRect(x, y - 2, x + 15, y + 16), kDetailsVoteFirst + k,
                                               ContentTextFont());
        wchar_t file[48];
        // A vote of k lights the stars up to the k-th.
        std::swprintf(file, 48, L"Data\\Images\\Score%d%ls.bmp", k + 1, m_marks.m_iMyVote >= k + 1 ? L"b" : L"");
        star->AddImage(ContentPicture(file), 2, 3, kMagenta, FALSE);
        star->m_strName = thread;
        m_apStars[k] = star;
    }
    y += kRowStep;

    wchar_t score[96];
    // The language text is the format and must take the score first and the vote count second: 3.5
    // and 12 give "3.5 / 12 Votes".
    std::swprintf(score, 96, GetLanguageText(1284, L"%0.1f / %d Votes").GetString(), m_pHeader->m_fScore,
                  m_pHeader->m_iVotes);
    const CString scoreLabel = GetLanguageText(1283, L"Score:");
    const int scoreWidth = GetTextWidth(scoreLabel, ContentBoldFont());
    Label(scoreLabel, 10, y, scoreWidth + 2, 15, ContentBoldFont());
    const int textWidth = GetTextWidth(score, ContentTextFont());
    CBCStatic2* value = Label(score, 10 + scoreWidth + 15, y, textWidth + 90, 15, ContentTextFont());
    // The star picture follows 5 pixels after the text, within the extra 90 pixels by which the
    // label is wider than its text.
    value->AddImage(GetScoreImage(m_pHeader->m_fScore), textWidth + 5, 0, kMagenta, FALSE);
    y += kRowStep;

    wchar_t popularity[48];
    std::swprintf(popularity, 48, L"%0.1f", m_pHeader->m_fPopularity);
    y = Row(y, 1285, L"Popularity:", popularity);
    wchar_t downloads[48];
    std::swprintf(downloads, 48, L"%d", m_pHeader->m_iDownloadCount);
    y = Row(y, 1287, L"Download Count:", downloads);

    if (versionNotes) {
        // The last row has already moved y by 19, so this adds 3 pixels to set the notes 22 below
        // that row's top.
        y += 22 - kRowStep;
        if (m_marks.m_bLocalNewer)
            y = NoteBox(y, GetLanguageText(1288, L"Your local copy is newer than the server version.  Re-upload the file "
                                                  L"to give players access to the latest verision.  "));
        if (m_marks.m_bServerNewer)
            y = NoteBox(y, GetLanguageText(1289, L"A newer version exists on the server.  Press 'Update' to download "
                                                  L"the latest version.  "));
    }
    return y;
}

// Returns the text for a rules link and, as a side effect, stores its address in m_strLinkTarget.
// There is one such target for the window, so a page can hold only one rules link. With title T
// and author A the text is "T (A)"; without an author it is just T, and without a title the whole
// file id stands in.
CString CSMUDetailsWindow::RulesLinkText(const CString& fileId) {
    CString title, author;
    SplitDocumentFileName(fileId, &title, &author);
    if (title.IsEmpty()) title = fileId;
    m_strLinkTarget = L"app:LinkToUnitset?FileId=" + fileId;
    m_strLinkTarget.Replace(L"%20", L" ");
    return author.IsEmpty() ? title : title + L" (" + author + L")";
}

// ---------------------------------------------------------------- pages

void CSMUDetailsWindow::BuildPage() {
    // The stars point to buttons held by m_controls, so the pointers are dropped before the
    // buttons. Pages without server rows then leave them null, which the voting code checks for.
    for (auto*& star : m_apStars) star = nullptr;
    m_controls.Clear();
    // Resets the content size left by the previous page; a page builder sets the real height once
    // its last row is placed.
    SetContentSize(100, 100);
    if (!m_pHeader) {
        if (m_pPreviewBox && m_pPreviewBox->m_hWnd) m_pPreviewBox->ShowWindow(SW_HIDE);
        return;
    }
    // Created once, on the first page with a header, and kept outside m_controls so that it
    // survives rebuilding. The bitmap is filled before the box receives its address, so there is
    // already a picture to show.
    if (!m_pPreviewBox) {
        m_pPreviewBox = std::make_unique<CBCStatic2>();
        m_pPreviewBox->CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(12, 10, 249, 110), this);
        m_pPreviewBox->m_crBackground = kPreviewBox;
        ClearMapPreview();
        m_pPreviewBox->AddImage(&m_bmpPreview, 0, 0, kMagenta, FALSE);
    }
    // The unitset and bad file pages hide the box, so each build shows it again before the page
    // decides.
    m_pPreviewBox->ShowWindow(SW_SHOW);
    // An invalid header gets the bad file page whatever its kind. The other builders cast the
    // header to the type for its kind without a further check, so this switch must match kinds and
    // builders exactly.
    if (!m_pHeader->m_bValid) BuildBadFilePage();
    else switch (m_pHeader->GetKind()) {
            case kHeaderKindMap: BuildMapPage(); break;
            case kHeaderKindScenario: BuildScenarioPage(); break;
            case kHeaderKindUnitset: BuildUnitsetPage(); break;
            case kHeaderKindGame: BuildGamePage(); break;
            default: BuildBadFilePage(); break;
        }
    if (m_hWnd) {
        ShowWindow(SW_SHOW);
        Invalidate();
    }
}

void CSMUDetailsWindow::BuildBadFilePage() {
    SetContentSize(100, 100);
    m_pPreviewBox->ShowWindow(SW_HIDE);
    CBCStatic2* label = Label(CString(), 0, 0, 270, 320, ContentBoldFont());
    label->AddText(GetLanguageText(1290, L"Bad File"), 122, 150);
    label->AddImage(ContentPicture(L"Data\\Images\\UI-Yield.png"), 104, 150, kMagenta, FALSE);
}

// The rows down to the description have fixed positions below the preview box, which ends at y
// 110. From there on each helper's result places the next row, because the description and the
// author list vary in height.
void CSMUDetailsWindow::BuildMapPage() {
    auto* map = static_cast<CHeaderInformationForMap*>(m_pHeader);
    // Decodes the thumbnail when first needed and keeps the cells and their size in the header, so
    // later builds skip the work. Without a thumbnail or cells, the preview falls back to "No
    // Image".
    if (!map->m_strThumbnail.empty() && map->m_strPreviewCells.empty()) {
        int width = 0, height = 0;
        std::string cells = CBCString::DecodeMapPreview(map->m_strThumbnail, width, height);
        map->m_iPreviewWidth = width;
        map->m_iPreviewHeight = height;
        map->m_strPreviewCells = std::move(cells);
    }
    ShowPreviewFromGrid(map->m_iPreviewWidth, map->m_iPreviewHeight, map->m_strPreviewCells);
    Row(120, 1275, L"Map:", map->GetTitle());
    Row(139, 1276, L"Details:", CString());
    Label(map->GetSizeText(), 17, 154, 230, 15, ContentTextFont());
    Label(map->GetWrapText(), 17, 169, 230, 15, ContentTextFont());
    Label(map->GetPlayersText(), 17, 184, 230, 15, ContentTextFont());
    int y = WrappedRow(203, 384, L"Description:", map->m_strDescription, 220, 17);
    // The first author stands in when the header names no author.
    y = AuthorRows(y, map->m_strAuthor.IsEmpty() ? map->m_strFirstAuthor : map->m_strAuthor, map->m_strDerivedFromAuthor);
    y = Row(y, 1279, L"Last Saved:", map->GetVersionDateText());
    // Of the page builders, this one alone asks for the notes on whether the local or the server
    // copy is newer.
    y = ServerRows(y, true);
    SetContentSize(100, y + 6);
}

// Follows the map page, with the nations and a rules link placed before the description. The link
// is a button placed by hand, so the row step is added in the call for the description that
// follows it.
void CSMUDetailsWindow::BuildScenarioPage() {
    auto* scen = static_cast<CHeaderInformationForScenario*>(m_pHeader);
    if (!scen->m_strThumbnail.empty() && scen->m_strPreviewCells.empty()) {
        int width = 0, height = 0;
        std::string cells = CBCString::DecodeMapPreview(scen->m_strThumbnail, width, height);
        scen->m_iPreviewWidth = width;
        scen->m_iPreviewHeight = height;
        scen->m_strPreviewCells = std::move(cells);
    }
    ShowPreviewFromGrid(scen->m_iPreviewWidth, scen->m_iPreviewHeight, scen->m_strPreviewCells);
    Row(120, 1291, L"Scenario:", scen->GetTitle());
    Row(139, 1276, L"Details:", CString());
    Label(scen->GetSizeText(), 17, 154, 230, 15, ContentTextFont());
    Label(scen->GetWrapText(), 17, 169, 230, 15, ContentTextFont());
    Label(scen->GetPlayersText(), 17, 184, 230, 15, ContentTextFont());
    int y = WrappedRow(203, 1292, L"Nations:", scen->m_strNations, 220, 17);
    const CString rulesLabel = GetLanguageText(959, L"Rules:");
    const int width = GetTextWidth(rulesLabel, ContentBoldFont());
    Label(rulesLabel, 10, y, width + 2, 15, ContentBoldFont());
    // The unitset's file name is preferred, and its id is used when there is no file name.
    // RulesLinkText makes both the visible text and the link target from whichever is chosen.
    const CString fileId = scen->m_strUnitsetFileName.IsEmpty() ? scen->m_strUnitsetId : scen->m_strUnitsetFileName;
    const CString link = RulesLinkText(fileId);
    CBCButton* button = m_controls.AddButton(this, link, CRect(10 + width + 15, y, 245, y + 18), kDetailsRulesLink,
                                             ContentLinkFont());
    button->m_crText = RGB(0, 0, 153);
    y = WrappedRow(y + kRowStep, 384, L"Description:", scen->m_strDescription, 220, 17);
    y = AuthorRows(y, scen->m_strAuthor.IsEmpty() ? scen->m_strFirstAuthor : scen->m_strAuthor, scen->m_strDerivedFromAuthor);
    y = Row(y, 1279, L"Last Saved:", scen->GetVersionDateText());
    y = ServerRows(y, false);
    SetContentSize(100, y + 6);
}

// This page has no preview, so the box is hidden and the rows start at y 10 instead of 120.
void CSMUDetailsWindow::BuildUnitsetPage() {
    auto* rules = static_cast<CHeaderInformationForUnitset*>(m_pHeader);
    m_pPreviewBox->ShowWindow(SW_HIDE);
    Row(10, 959, L"Rules:", rules->GetTitle());
    Row(29, 1293, L"Version:", rules->GetVersionDateText());
    const CString authorLabel = GetLanguageText(1277, L"Author:");
    const int width = GetTextWidth(authorLabel, ContentBoldFont());
    Label(authorLabel, 10, 48, width + 2, 15, ContentBoldFont());
    const CString author = rules->GetEffectiveAuthor();
    if (!author.IsEmpty())
        m_controls.AddButton(this, author, CRect(10 + width + 15, 48, 245, 66), kDetailsRulesAuthor, ContentLinkFont());
    Row(67, 1276, L"Details:", CString());
    CString details;
    // Two or more unitsubsets are counted and named ahead of the totals. The two formats take
    // different arguments, so each text id must stay with its own argument list.
    if (rules->m_iUnitsubsetCount >= 2)
        details = Formatted(1295, L"%d Unitsubsets (%ls),\n%d Units, %d Technologies, %d Buildings",
                            rules->m_iUnitsubsetCount, rules->m_strUnitsubsetNames.GetString(), rules->m_iUnitCount,
                            rules->m_iTechCount, rules->m_iBuildingCount);
    else
        details = Formatted(1294, L"%d Units, %d Technologies, %d Buildings", rules->m_iUnitCount, rules->m_iTechCount,
                            rules->m_iBuildingCount);
    const CString wrapped = WordWrapText(details, 225, ContentTextFont());
    // The details can take several lines, so their measured height decides where the rows after
    // them begin.
    const int height = GetTextSize(wrapped, 225, ContentTextFont()).cy;
    Label(wrapped, 20, 82, 230, height + 2, ContentTextFont())->m_strName = L"Details";
    int y = 82 + height + 4;
    y = Row(y, 1296, L"Required Media Files:", GetLanguageText(58, L"( none )"));
    y = WrappedRow(y, 384, L"Description:", rules->m_strDescription, 215, 20);
    y = Row(y, 1279, L"Last Saved:", rules->GetVersionDateText());
    y = ServerRows(y, false);
    SetContentSize(100, y + 6);
}

// Shows the scenario if there is one, else the map, else says that the map was randomly generated.
// Unlike the map and scenario pages it decodes no thumbnail: it uses the preview cells already in
// the header. It also adds no server rows.
void CSMUDetailsWindow::BuildGamePage() {
    auto* game = static_cast<CHeaderInformationForGame*>(m_pHeader);
    m_pPreviewBox->ClearTexts();
    if (!game->m_strScenarioName.IsEmpty()) Row(120, 1291, L"Scenario:", game->m_strScenarioName);
    else if (!game->m_strMapName.IsEmpty()) Row(120, 1275, L"Map:", game->m_strMapName);
    else Row(120, 1275, L"Map:", GetLanguageText(1297, L"Randomly Generated"));
    Row(139, 1276, L"Details:", CString());
    Label(game->GetSizeText(), 17, 154, 230, 15, ContentTextFont());
    Label(game->GetWrapText(), 17, 169, 230, 15, ContentTextFont());
    const CString rulesLabel = GetLanguageText(959, L"Rules:");
    const int width = GetTextWidth(rulesLabel, ContentBoldFont());
    Label(rulesLabel, 10, 188, width + 2, 15, ContentBoldFont());
    CBCButton* link = m_controls.AddButton(this, RulesLinkText(game->m_strUnitsetFileName),
                                           CRect(10 + width + 15, 188, 245, 206), kDetailsRulesLink, ContentLinkFont());
    link->m_crText = RGB(0, 0, 153);
    link->m_crHoverText = RGB(0, 0, 60);
    link->m_bUseHoverText = TRUE;
    Row(207, 1298, L"Local Player:", game->GetLocalPlayerName());
    const CString players = L"(" + game->GetPlayersText() + L") " + game->m_strPlayerNames;
    // Only the first line fits beside the label, so the list is first wrapped at 180. The rest is
    // joined again and wrapped at 220, since the lines below start further left, at x 17.
    const CString wrapped = WordWrapText(players, 180, ContentTextFont());
    const int lineEnd = wrapped.Find(L'\n');
    Row(226, 264, L"Players:", lineEnd < 0 ? wrapped : wrapped.Left(lineEnd));
    int y = 245;
    if (lineEnd >= 0) {
        CString rest = wrapped.Mid(lineEnd + 1);
        rest.Replace(L"\n", L" ");
        const CString again = WordWrapText(rest, 220, ContentTextFont());
        const int height = GetTextSize(again, 220, ContentTextFont()).cy;
        Label(again, 17, 241, 225, height + 2, ContentTextFont());
        // The remaining lines start at 241, 15 below the row at 226. If they are 30 high, the next
        // row goes to 275 instead of 245.
        y = 241 + height + 4;
    }
    wchar_t turn[32];
    std::swprintf(turn, 32, L"%d", game->m_iCurrentTurn);
    y = Row(y, 1299, L"Turn:", turn);
    // Holds the top of the lowest row, not the position after it. The 25 added at the end is thus
    // one row step of 19 plus the margin of 6 that the other pages use.
    int last = y;
    y = Row(y, 1279, L"Last Saved:", game->GetVersionDateText());
    if (game->m_bWorldGameState || game->m_bLocalPlayerOut) {
        // The notice takes the position after the last saved row and becomes the lowest row, so
        // the content height grows with it.
        last = y;
        CBCStatic2* ended = Label(game->m_bWorldGameState ? GetLanguageText(1300, L"Game Has Ended")
                                                          : GetLanguageText(1301, L"Your Game Has Ended"),
                                  10, y, 230, 15, ContentBoldFont());
        ended->m_crText = RGB(70, 0, 0);
    }
    SetContentSize(100, last + 25);
    ShowPreviewFromGrid(game->m_iPreviewWidth, game->m_iPreviewHeight, game->m_strPreviewCells);
}

// ---------------------------------------------------------------- voting

void CSMUDetailsWindow::ResetVoteStars() {
    for (int k = 0; k < 5; ++k) {
        if (!m_apStars[k]) continue;
        wchar_t file[48];
        std::swprintf(file, 48, L"Data\\Images\\Score%d.bmp", k + 1);
        m_apStars[k]->ClearImages();
        m_apStars[k]->AddImage(ContentPicture(file), 2, 3, kMagenta, FALSE);
        m_apStars[k]->Invalidate();
    }
}

// Takes a vote of 1 to 5 and ignores other values. The stars are lit only after SendVote succeeds.
void CSMUDetailsWindow::OnVoteStar(int stars) {
    if (stars < 1 || stars > 5) return;
    // Only an account votes: a user who is not signed in is asked to sign in first.
    if (GetContentAccountName().IsEmpty()) {
        CContentSignInDialog signIn(this);
        // Closing the dialog with OK is not enough: the account name is read again and must be set
        // before the vote goes on.
        if (signIn.DoModal() != IDOK || GetContentAccountName().IsEmpty()) return;
    }
    ResetVoteStars();
    CBCButton* star = m_apStars[stars - 1];
    if (!star) return;
    // A copy, because a page rebuilt during SendVote clears the controls, and this star with them.
    const CString thread = star->m_strName;
    if (!SendVote(thread, stars)) return;
    // The vote may have rebuilt the page through the observer.
    for (int k = 0; k < stars; ++k) {
        // Read again from the array instead of reusing the pointer from before the request. An
        // entry is null if the rebuilt page has no server rows.
        CBCButton* lit = m_apStars[k];
        if (!lit) continue;
        wchar_t file[48];
        std::swprintf(file, 48, L"Data\\Images\\Score%db.bmp", k + 1);
        lit->ClearImages();
        lit->AddImage(ContentPicture(file), 2, 3, kMagenta, FALSE);
        lit->Invalidate();
    }
}

// Posts the vote for the signed-in account and returns whether the server accepted it. It returns
// false without sending when the name, password or page address is empty, and also when the
// request fails or the reply's Result is not "Success". An accepted vote that changed nothing
// still returns true, but leaves the cache and the observer alone.
bool CSMUDetailsWindow::SendVote(const CString& fileThread, int score) {
    const CString user = GetContentAccountName(), password = GetContentAccountPassword();
    if (user.IsEmpty() || password.IsEmpty()) return false;
    CBCCurl request;
    request.SetURL(GetContentPageURL("SetScore2.php"));
    if (request.m_strURL.empty()) return false;
    request.AddFormFieldW("AppType", GetContentAppType());
    request.AddFormFieldW("AppKey", GetContentAppKey());
    request.AddFormFieldW("u", user);
    request.AddFormFieldW("x", password);
    request.AddFormFieldW("FileThread", fileThread);
    request.AddFormField("Score", std::to_string(score));
    request.m_iTimeout = 8;
    RunContentRequest(request);
    if (!request.HasSucceeded()) return false;
    CBCXMLDocument reply;
    reply.Parse(request.GetResponseString());
    const CBCXMLItem& root = reply.GetRoot();
    if (root.GetChildValue("Result") != "Success") return false;
    if (root.GetChildValue("Changed") == "1") {
        // The vote is stored before the observer is called, so an observer that looks it up in the
        // cache while rebuilding finds the new value.
        GetRemoteSMUFilesCache().SetValue(user, fileThread, score);
        const float newScore = static_cast<float>(qel::Atof(root.GetChildValue("NewScore").c_str()));
        const int newVotes = static_cast<int>(qel::Atol(root.GetChildValue("NewNumberOfVotes").c_str()));
        const float newPopularity = static_cast<float>(qel::Atof(root.GetChildValue("NewPopularity").c_str()));
        // This call may rebuild the page, so no pointer to a control taken before it may be used
        // afterwards.
        if (m_pObserver) m_pObserver->OnScoreChanged(fileThread, score, newScore, newVotes, newPopularity);
    }
    return true;
}

void CSMUDetailsWindow::OnBrowseRulesSets() {
    CLoadSaveDialog2 dialog(this);
    dialog.m_bSave = false;
    dialog.m_bRules = true;
    dialog.DoModal();
}

BOOL CSMUDetailsWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Five ids in a row belong to the stars: kDetailsVoteFirst + 2 is the third star and votes 3.
    // Commands not handled here, among them the author and rules links, go on to the base class.
    if (id >= kDetailsVoteFirst && id < kDetailsVoteFirst + 5) {
        OnVoteStar(static_cast<int>(id - kDetailsVoteFirst) + 1);
        return TRUE;
    }
    if (id == kDetailsBrowseRules) {
        OnBrowseRulesSets();
        return TRUE;
    }
    return CGeneralSubWindow2::OnCommand(wParam, lParam);
}

// Puts higher scores first when used as an ordering for AddSortedHeader. Equal scores return true,
// so a header added later goes after those already listed with the same score.
bool CompareHeadersByScore(const CHeaderInformationForFile* existing, const CHeaderInformationForFile* added) {
    return !(added->m_fScore > existing->m_fScore);
}
