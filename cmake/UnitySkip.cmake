# Sources that compile alone, outside the unity batches. In a batch the files of one
# library or test program share a unit, so a name at file scope (anonymous namespace,
# static, `using`, macro, a helper class) declared in two of them clashes.
#
# Finding a clash: a new or renamed file may clash with any file of its target,
# whichever batch it lands in, so check with every file of a target in one batch:
#   bash scripts/unity-check.sh                      # every target, a few minutes
#   bash scripts/unity-check.sh 'qel_lobby|test_lobby'   # only these targets
# It prints each clash as "redefinition of '<name>'" (or a shadowed type's
# "no member named ...") with the two files. A build shows the same error in a file
# named .../Unity/unity_<n>_cxx.cxx, but only when the two files share a batch.
# It also prints "uses '<name>', file-local to <file>": a later file's call went to
# another file's helper (the batch's unnamed namespaces are one, so the helper hides
# or out-overloads the function the call meant). No build shows that one.
#
# Mending it: give the name a prefix of its file (kCitySavedVersion), or, where that
# is more than a small change or the file is someone else's this round, add one of
# the two files below: library sources to QEL_UNITY_SKIP (paths from the top
# folder), test sources to QEL_UNITY_SKIP_TESTS (paths from tests/). Renaming the
# file-local names lets a file leave the list.
set(QEL_UNITY_SKIP
  mapview/gl/GLTexture.cpp
  objects/City.cpp
  objects/CityProduction.cpp
  objects/Fortification.cpp
  objects/InfoLines.cpp
  objects/MovePath.cpp
  objects/ObjectServices.cpp
  objects/Poi.cpp
  objects/PoiMobileTic.cpp
  objects/PoiObjectEventBlock.cpp
  objects/PoiObserver.cpp
  objects/TicPhases.cpp
  objects/Unit.cpp
  objects/UnitDrawing.cpp
  objects/UnitGroup.cpp
  objects/UnitOrderExecute.cpp
  objects/UnitOrderPath.cpp
  objects/WeaponAnimations.cpp
  platform/gui/Compositor.cpp
  platform/gui/ScrollBars.cpp
  states/GameCommands.cpp
  states/GameIndicators.cpp
  states/GameTurn.cpp
  states/ImageEditorAppState.cpp
  states/InitialAppState.cpp
  states/MainMenuNews.cpp
  states/MapEditorAppState.cpp
  states/MultiplayerGameSetupAppState.cpp
  ui/ingame/AirfieldImprovementWindow.cpp
  ui/ingame/CityDialog.cpp
  ui/ingame/CityListDialog.cpp
  ui/ingame/CombatReport.cpp
  ui/ingame/DescriptionWindows.cpp
  ui/ingame/EndOfGameDialogs.cpp
  ui/ingame/FieldOrdersDialog.cpp
  ui/ingame/FlagPopup.cpp
  ui/ingame/ForeignRelationsPlayersWindow.cpp
  ui/ingame/LocalFileViewer.cpp
  ui/ingame/NationalSummaryDialog.cpp
  ui/ingame/ReplayLastTurn.cpp
  ui/ingame/ReportsSelection.cpp
  ui/ingame/ReportsSummary.cpp
  ui/ingame/ReportsWindow.cpp
  ui/ingame/ResourcesDialog2.cpp
  ui/ingame/ResourcesTexts.cpp
  ui/ingame/SpeakerSettingsDialog.cpp
  ui/ingame/SubmitTurnWarningDialog.cpp
  ui/ingame/TechnologyDialogs.cpp
  ui/ingame/TechnologyTreeWindow.cpp
  ui/ingame/TradeWindow.cpp
  ui/ingame/UnitBar.cpp
  ui/ingame/UnitListDialog.cpp
  ui/content/UpdatesWindowDownloads.cpp
  ui/ingame/UnitOrdersDialog.cpp
  ui/lobby/LANChatSubWindow.cpp
  ui/rules/GameRulesPages.cpp
  ui/rules/UnitCombatSandboxDialog.cpp
  ui/rules/UnitCombatSandboxUnitDialog.cpp
  ui/rules/UnitTemplateDescriptionWindow.cpp
  ui/rules/UnitTemplateDescriptionWindow2.cpp
  ui/rules/UnitsetAnalysisCalculation.cpp
  ui/rules/UnitsetAnalysisDialog.cpp
  ui/rules/UnitsetAnalysisWindow2.cpp
  ui/setup/MapSettingsWindow.cpp
  ui/setup/NewGameQuickStartDialog.cpp
  ui/setup/PreferencesDialog.cpp
  ui/toolkit/GeneralPopup.cpp
  ui/toolkit/GeneralPopup2.cpp
  ui/toolkit/GeneralWindow.cpp
  ui/toolkit/HtmlCtrl.cpp
  ui/toolkit/TextEntryDialogs.cpp
)

set(QEL_UNITY_SKIP_TESTS
  mapview/FixedObjectsOnMapScreenTest.cpp
  mapview/MinimapTest.cpp
  mapview/ViewBuilderScreenTest.cpp
  platform/gui/ScrollBarTest.cpp
  states/MainMenuNewsTest.cpp
  ui/toolkit/BCSuperScrollTest.cpp
  ui/toolkit/BoxesTest.cpp
  ui/toolkit/ButtonVariantsTest.cpp
  ui/toolkit/ImageFileTest.cpp
  ui/toolkit/MaskedBitmapTest.cpp
  ui/toolkit/PopupTest.cpp
  ui/toolkit/ProgressDialogTest.cpp
  ui/toolkit/TooltipTest.cpp
)

# Source properties belong to a folder: each list is applied where its targets are made.
function(qel_unity_skip list prefix)
  set(_files ${${list}})
  list(TRANSFORM _files PREPEND ${prefix}/)
  set_source_files_properties(${_files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
qel_unity_skip(QEL_UNITY_SKIP ${CMAKE_SOURCE_DIR})
