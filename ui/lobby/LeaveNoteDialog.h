// CQelInternetServerLeaveNoteDialog ("Leave Note"): a note for everyone who
// visits the Internet chat room, with a meetup day and time in the user's
// local time, sent as GMT so each reader sees it in his own time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CEdit;
class CQelInternetServer;

// The local date of a moment as "%A, %B %d" (English names) and as "%Y%m%d".
CString NoteDateCaption(int64_t time);
CString NoteDateValue(int64_t time);
// "12:00 am (midnight)", " 1:30 am" ... for a "hhmm" value.
CString NoteTimeCaption(int hour, int minute);
// The offset of local time from GMT at a moment: whole hours and the rest in
// minutes, both with the offset's sign.
void NoteGmtOffset(int64_t time, int& hours, int& minutes);
// The meetup moment of a "YYYYMMDD" date and "hhmm" time in local time; -1 when they do not read.
int64_t NoteMeetupTime(const CString& date, const CString& time);
// A moment in GMT as "%Y-%m-%d %H:%M:%S".
std::string NoteGmtStamp(int64_t time);

class CQelInternetServerLeaveNoteDialog : public CCustomDialog {
public:
    static constexpr UINT kDateButton = 8861, kTimeButton = 8862, kNoteEdit = 8124;
    static constexpr int kMaxNoteChars = 255;
    static constexpr int kDatePopup = 1, kTimePopup = 2;

    explicit CQelInternetServerLeaveNoteDialog(CWnd* parent = nullptr);
    ~CQelInternetServerLeaveNoteDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnChooseDate();
    void OnChooseTime();
    LRESULT OnPopupChoice(WPARAM notifyId);

    // The popups' rows as (caption, value), as the two buttons offer them.
    std::vector<std::pair<CString, CString>> DateChoices() const;
    static std::vector<std::pair<CString, CString>> TimeChoices();

    int64_t m_tNow;                    // "today" (seconds since 1970); set before the dialog is made
    CString m_strDate;                 // "YYYYMMDD", local
    CString m_strTime = L"2000";       // "hhmm", local
    CQelInternetServer* m_pLobby;      // the program's lobby client unless set
    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblExplanation, m_lblUser, m_lblMeetup;
    CBCButton m_btnDate, m_btnTime;
    CBCStatic2 m_lblOffsetTitle, m_lblOffset, m_lblNote;
    std::unique_ptr<CEdit> m_editNote;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowChoices(CBCButton& button, const std::vector<std::pair<CString, CString>>& rows, int notifyId);
};
