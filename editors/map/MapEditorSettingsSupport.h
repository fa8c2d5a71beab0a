// What the map editor's scenario dialogs share: the edited world and its
// settings record, the dialogs' frame, flag and check pictures, and reading
// numbers the way the dialogs read them.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/MaskedBitmap.h"

class CCustomDialog;
class CGeneralWindow;
class CPlayer;
class CWorldBuildDesc;
class CWorldDescServer;

namespace qel::editor {

constexpr COLORREF kEditorWhite = RGB(255, 255, 255);
constexpr COLORREF kEditorGrey = RGB(220, 220, 220);

// The common state's server world (the edited one) and its settings record.
CWorldDescServer* EditedWorld();
CWorldBuildDesc* EditedSettings();
// The player of that number in the common state's settings record.
CPlayer* EditedPlayer(int number);

// A fixed-size dialog with its caption and close button; minimise and
// maximise hidden.
void PrepareEditorDialog(CCustomDialog& dialog, const CString& caption, int width, int height);
// The frame at (25, 45), client width less 50 by client height less 100.
void CreateEditorFrame(CCustomDialog& dialog, CGeneralWindow& frame, bool withContent);

// Leading optional sign and digits, as C's atoi reads them; 0 when none.
int ReadLeadingInt(const CString& text);

// A button or label of the dialogs: visible child, white background.
void CreateEditorButton(CBCButton& button, const CString& caption, const CRect& rect, CWnd* parent, UINT id);

// The player's flag picture ("Data\Images\Flags\" + flag file), or null
// when the player has no flag file or it cannot be read.
std::unique_ptr<CMaskedBitmap> LoadPlayerFlagPicture(const CPlayer& player);

// The edited world's lists hand out their records read-only; the editor
// takes one out (the world owns and deletes it).
template <class T>
void EraseOwnedRecord(const std::vector<std::unique_ptr<T>>& list, const T* record) {
    auto& owned = const_cast<std::vector<std::unique_ptr<T>>&>(list);
    std::erase_if(owned, [record](const std::unique_ptr<T>& r) { return r.get() == record; });
}

// The player the editor shows the map as (the server world's viewing
// player; 0 everything). While one is viewed, the map shows only his
// discovered area: the world's visible area takes it.
void SetViewedPlayer(CWorldDescServer& world, int player);
int GetViewedPlayer(const CWorldDescServer& world);
// The viewed player's discovered area again into the visible area (after it
// was painted); nothing when nobody is viewed.
void RefreshViewedArea(CWorldDescServer& world);
// Entries of the scenario's free-technology list.
int CountScenarioTechnologies(const CWorldDescServer& world);

// The ticked and empty check pictures of the skin.
struct SEditorCheckPictures {
    void Load();
    CMaskedBitmap m_On, m_Off;
};

}  // namespace qel::editor
