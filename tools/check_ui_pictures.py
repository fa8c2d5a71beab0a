#!/usr/bin/env python3
"""Checks the interface pictures in the data folder.

Holds the names the program loads (dialog skins, widget pieces, boxes, splash,
cursors, the graphics bundle's start-up and map lists) and the sizes the code
lays things out by. Confirms that every file exists, that BMPs are 24-bit
uncompressed bottom-up, that PNGs carry no background or gamma chunk, that
colour and mask pairs match, that sprites fit a 256 texture, and that every
cursor has a hot spot inside it.

Usage: python3 tools/check_ui_pictures.py [data folder]   (exit status 1 on errors)
"""

import os
import struct
import sys

SKIN = "Skins/Default"
IMG = "Images"

# The dialog frame's 31 pieces, in load order.
DIALOG_SKINS = [
    "ButtonBlank90.bmp", "ButtonClose.bmp", "ButtonCloseHover.bmp", "ButtonMaximize.bmp",
    "ButtonMaxHover.bmp", "ButtonMinimize.bmp", "ButtonMinHover.bmp", "ButtonHelp.bmp",
    "ButtonHelpHover.bmp", "DialogBackground.bmp", "DialogIconNone.bmp",
    "DialogIconNone_Square.bmp", "DialogUR_Square.bmp", "DialogUR.bmp", "DialogLL.bmp",
    "DialogLL_Square.bmp", "DialogLR.bmp", "DialogLR_Square.bmp", "DialogLR_Resize.bmp",
    "Dialog0UL.bmp", "DialogUR_NoBorder.bmp", "Dialog0UR_Square.bmp", "Dialog0UR.bmp",
    "DialogTop_NoBorder.bmp", "Dialog0Top.bmp", "DialogTop.bmp", "DialogBottom.bmp",
    "DialogLeft.bmp", "DialogRight.bmp", "DialogTopDivider.bmp", "DialogTopDivider_NoBorder.bmp",
]

ORDERS = ["MoveTo", "Recon", "AttackWeaker", "AttackAll", "AttackGround", "AttackAircraft",
          "AttackAntiAircraft", "AttackSeaUnits", "AttackAsterisk"]
ORDERS2 = [("AttackAntiAir" if o == "AttackAntiAircraft" else o) for o in ORDERS]
SCROLL_PIECES = (["ScrollbarTopEdge.png", "ScrollbarBottomEdge.png", "ScrollbarRightEdge.png",
                  "ScrollbarLeftEdge.png"]
                 + ["ScrollbarTopBottom%d.png" % n for n in (2, 8, 20, 80)]
                 + ["ScrollbarLeftRight%d.png" % n for n in (2, 8, 20, 80)])
CITIES = ["City-%s-%d" % (s, v) for s in ("Big", "Med", "Small") for v in (1, 2, 3)]
SHADED = ["UI-ButtonShaded-%s%s.bmp" % (c, t) for t in ("", "-Y", "-R", "-B")
          for c in ("UL", "UR", "BL", "BR")]
TILES = ["UI-Tile%s%s.bmp" % (p, s) for p in ("Start", "Middle", "End", "Whole")
         for s in ("", "-Highlight", "-Selected", "-Selected-Highlight")]
DISPOSITIONS = ["White", "Yellow", "Orange", "Red", "Defend"]
STARS = ["%02dStars.bmp" % n for n in range(5, 55, 5)]


def _s(*names):
    return [(SKIN, n) for n in names]


def _i(*names):
    return [(IMG, n) for n in names]


# The bundle's start-up list, in load order, with the numbered series expanded.
LIST_A = (
    _i("UI-Yield2.png")
    + [x for k in range(6) for x in _i("Damage-%d.bmp" % k, "Upgrade-%d.bmp" % k)]
    + _i("UI-Microscope.bmp", "TreeLineHorizontal.bmp", "TreeLineVertical.bmp",
         "TechTreeAsterisk.png", "CityFighterIcon.bmp", "Infantry1.png", "UI-TankIcon.bmp",
         "UnitGroup.bmp", "UnitGroup2.png", "ErrorSign.png")
    + _s("CheckGray.bmp", "Check1.bmp", "Check2.bmp", "Check-Disabled.bmp", "Check-RedX.bmp")
    + _i("UI-radiobutton-unchecked.bmp", "UI-radiobutton-checked.bmp", "DownArrow.bmp",
         "Globe.bmp", "Globe_w.bmp", "ChatTo.bmp", "Microphone.bmp", "Microphone-Disabled.bmp",
         "Microphone-Speaking.bmp", "MicrophoneOff.bmp", "Speaker.bmp", "SpeakerOn.bmp",
         "SpeakerOff.bmp", "MessageReply.bmp", "Proposal.bmp")
    + _s("WhiteBox90.bmp", "WhiteBox120.bmp")
    + _i("UI-EditorIcon.bmp", "UnitsetEditor2.png", "UI-Agreement.bmp", "UI-Messages.bmp",
         "Calendar.png", "GreenPlus.bmp", "Info2.png", "FlagNeutral.png", "NuclearSymbol.png",
         "ParachuteSymbol.png", "PlayersDoneX.bmp", "PlayersDoneXBlue.bmp",
         "PlayersDoneXRed.bmp", "RankSmall.bmp")
    + _i(*["PlayerRank-Small-%d.png" % k for k in range(1, 6)])
    + _i(*["Orders-%s.png" % o for o in ORDERS])
    + _i(*["Orders-%s2.png" % o for o in ORDERS2])
    + _i("Entrench-Small-Gray.png", "Entrench-Small-Gray-OneTurn.png",
         "Entrench-Small-Gray-FiveTurns.png", "Entrench-Small-Gray-Repair.png",
         "Entrench-Small-Gray-Repair-Disabled.png")
    + _s("TabUpperLeft.bmp", "TabUpperRight.bmp", "TabCurve1.bmp", "TabCurve2.bmp")
    + _i("WarningIcon.bmp", "IconCheck.bmp", "ScrollUp.png", "ScrollDown.png", "ScrollRight.png",
         "ScrollLeft.png")
    + _i(*SCROLL_PIECES)
    + _i("Add.bmp", "Alert.bmp", "Alert2.png", "Chat.bmp", "Clock.bmp", "Death.png",
         "Message.bmp", "Info_w.bmp", "Target2.bmp", "Trade.bmp")
    + _i(*[c + "-Gray.bmp" for c in CITIES])
    + _i("EntrenchB-Gray.bmp", "EntrenchF-Gray.bmp")
    + _i(*["NumberRed%d.bmp" % k for k in range(11)])
    + _i(*["NumberOfUnits%d.bmp" % k for k in range(1, 20)])
    + _i("NumberOfUnitsPlus.bmp")
    + _i(*["Number%d.bmp" % k for k in range(200)])
    + _i("NumberPlus.bmp", "Illegal.bmp")
    + _s("Gray230-20x50.png")
    + _i(*["Square%s.bmp" % c for c in ("DarkBlue", "Blue", "LightBlue", "Yellow", "Red",
                                         "Orange", "Gray", "White", "Green", "GreenYellow")])
    + _i("MoveTo-Icon.bmp", "Attack-Icon.bmp", "Upgrade-Purple.bmp", "BuildingAirfield3.png",
         "HealthIcon.bmp", "UI-ProductionMap.bmp", "UI-CityList.bmp", "UI-ForeignRelations.bmp",
         "UI-AirRangeMap.bmp", "UI-NoOrders.bmp", "Map.gif.bmp", "UI-Yield.png", "Oil-Gray.bmp",
         "Food-Grain-Gray.bmp", "Food-Fish-Gray.bmp", "Iron-Gray.bmp", "Gold-Gray.bmp",
         "0xStars.bmp")
    + _i(*STARS)
    + _i("MyVote.bmp", "Download.bmp", "Download-Disabled.bmp", "DownloadDetails.bmp",
         "Update.bmp", "Share1.bmp", "Share2.bmp", "Refresh.bmp", "Airfield-Gray.bmp",
         "Buildings/Factory.png", "DefensePosition.png", "UI-NextTurn_w.bmp", "UI-ReplayTurn.bmp",
         "UI-ReplayTurn-Thumb.bmp", "UI-ReplayTurn-Play.bmp", "UI-ReplayTurn-Pause.bmp",
         "Money-Large.bmp", "CheckpointGrayBackground.bmp")
    + _i(*[n for d in DISPOSITIONS for n in ("DispositionBig-%s.bmp" % d, "Disposition-%s.bmp" % d,
                                            "DispositionBig-%s-disabled.bmp" % d)])
    + _s(*["ButtonBlank%d.bmp" % w for w in (70, 80, 90, 110, 150)])
    + _i("UI-TechButtonUnitsubset-Left.bmp", "UI-TechButtonUnitsubset-Right.bmp")
    + _i(*SHADED)
    + _i("UI-HorizontalLine-Solid-120.bmp", "UI-HorizontalLine-Solid-200.bmp",
         "UI-HorizontalLine-c220.bmp", "UI-VerticalLine-Solid.bmp", "UI-VerticalLine-c220.bmp")
    + _i(*TILES)
    + _s("DialogIconNews.bmp", "DialogIconPreferences.bmp", "DialogIconNone.bmp", "DialogIconNone_Square.bmp", "DialogTop.bmp")
    + _s(*["Dialog%sButton%s.bmp" % (k, h) for k in ("Save", "Preferences", "Help", "Minimize",
                                                     "Maximize", "Close") for h in ("", "Hover")])
    + _s("DialogTopDivider.bmp", "DialogTopDivider_NoBorder.bmp", "ButtonClose.bmp",
         "ButtonCloseHover.bmp", "ButtonMaximize.bmp", "ButtonMaxHover.bmp", "ButtonMinimize.bmp",
         "ButtonMinHover.bmp", "ButtonHelp.bmp", "ButtonHelpHover.bmp", "Corner-UpperLeft.bmp",
         "Corner-UpperRight.bmp", "Corner-LowerRight.bmp", "Corner-LowerLeft.bmp")
)

# The map's sprites and textures: one-file sprites, colour/mask pairs, and textures.
_PAIR_BASES = (["Oil", "Food-Grain", "Food-Fish", "Iron", "Gold"] + CITIES
               + ["EntrenchB", "EntrenchF", "Airfield"])
LIST_B_PAIRS = (
    [("Selection-00%02d-Black.bmp" % k, "Selection-00%02d-Mask.bmp" % k) for k in range(16)]
    + [(b + "-Black.bmp", b + "-Mask.bmp") for b in _PAIR_BASES]
    + [("Airfield-Black.bmp", "Airfield-Mask2.bmp"),
       ("Money-Large.bmp", "Money-Large-Mask.bmp"),
       ("ProductionUnknown-Large.bmp", "ProductionUnknown-Large_a.bmp"),
       ("NoProduction-Large.bmp", "NoProduction-Large_a.bmp"),
       ("CheckpointDead-Black.bmp", "CheckpointDead-Mask.bmp"),
       ("PDPoint-Black.bmp", "PDPoint-Mask.bmp"),
       ("MI-CheckpointPDDropoff.bmp", "MI-CheckpointPDDropoff_a.bmp"),
       ("MI-CheckpointPDPickup.bmp", "MI-CheckpointPDPickup_a.bmp"),
       ("PDPointFull-Black.bmp", "PDPointFull-Mask.bmp"),
       ("Checkpoint-Black.bmp", "Checkpoint-Mask.bmp"),
       ("Target-Black.bmp", "Target-Mask.bmp"), ("Target2-Black.bmp", "Target2-Mask.bmp")]
    + [("DirectionArrow-00%02d-Black.bmp" % k, "DirectionArrow-00%02d-Mask.bmp" % k)
       for k in range(16)]
    + [("ZoneOfControl-InCombat-Black.bmp", "ZoneOfControl-InCombat-Mask.bmp")]
    + [("Combat1.bmp", "Combat%d_a.bmp" % k) for k in range(1, 6)]
    + [("StartLocation-Black.bmp", "StartLocation-Mask.bmp"),
       ("ZoneOfControl-Black.bmp", "ZoneOfControl-Mask.bmp")]
)
LIST_B_SINGLE = (
    ["TransportFull.bmp", "TagLand.bmp", "TagWater.bmp", "WarningOilLow.png",
     "WarningOilShortage.png", "DefensePosition.png", "ProductionCircle.png", "Smoke1.bmp",
     "PDLandPoint.png", "CheckpointJoin.png", "CheckpointLoad.png", "CheckpointUnload.png",
     "Bombard.png", "ArtilleryShell.png", "MI-MovementNode.bmp", "MI-MovementNode2.bmp",
     "MI-MovementNode3.bmp", "MI-MovementNodeDead.bmp", "MI-MovementNode-White.bmp",
     "BuildingAirfield1.png", "BuildingAirfield2.png", "GreenBar-2px.bmp", "WhiteDiamond.png",
     "WhiteCircle.png"]
    + ["Orders-%s2.png" % o for o in ORDERS2]
    + ["Entrench-Small-Gray.png", "Entrench-Small-Gray-OneTurn.png",
       "Entrench-Small-Gray-FiveTurns.png", "Entrench-Small-Gray-Repair.png",
       "Upgrade-Purple.bmp", "YellowArrowUp.png", "YellowArrowDown.png", "YellowDiamond.png",
       "MapColoring.png", "AIAnnotation.png", "BlackCircleMask.png", "Death.png", "Chat.png",
       "Add.png", "Alert.png", "Clock.bmp", "Clock.png", "Info.png", "Message.bmp", "Target.bmp",
       "Trade.png", "SpeakerOn.png", "Anchor.bmp", "Reinforcements-Small.png",
       "NationalBorder.bmp", "NationalBorder3.bmp", "NuclearSymbol.png", "ParachuteSymbol.png"]
    + ["Disposition-%s.bmp" % d for d in DISPOSITIONS]
    + ["Terrain-Mountain%d.png" % k for k in range(1, 6)]
    + ["NewRoadChunkIndicator.png", "NewRoadChunkIndicator-Last.png", "MultipleUnits.png"]
    + ["NumberRed%d.bmp" % k for k in range(11)]
    + ["NumberOfUnits%d.bmp" % k for k in range(1, 20)] + ["NumberOfUnitsPlus.bmp"]
    + ["Number%d.bmp" % k for k in range(200)] + ["NumberPlus.bmp"]
    + ["Damage-%d.bmp" % k for k in range(6)] + ["Upgrade-%d.bmp" % k for k in range(6)]
)
TERRAIN = ["Terrain/%s.bmp" % t for t in ("Arctic", "Desert", "Grass", "Forest", "Swamp", "Water")]

# Boxes, progress and splash. The notice image's name is ours to choose.
SPLASHES = ["SplashScreen-%s.bmp" % s for s in ("Ww260", "WW264", "WW299", "WW2124", "WW90",
                                                  "WW68", "WW2Normandy", "WW2Soviet")]
SPLASH_NOTICE = "SplashNotice.bmp"
# The unit analysis chart's points, drawn over its painted 7 x 7 squares.
ANALYSIS_POINTS = ["Button-Point%s-ForAnalysisWindow.png" % c for c in ("Black", "Green", "Red")]
OTHER = (_i("Stopwatch.bmp", "SplashScreen-Top.bmp", SPLASH_NOTICE) + _i(*SPLASHES)
         + _s("DialogIconFile.bmp") + _i("TipOfTheDay.png", "Tutorial-Action.png")
         + _s(*ANALYSIS_POINTS))

# The reports panel's own pictures: name -> (size, glyph, colour); the speed
# button's face is a plain white plate.
REPORTS_PANEL = {
    IMG + "/Clock2.png": (14, "clock", (255, 255, 255)), IMG + "/ClockRed2.png": (14, "clock", (200, 40, 40)),
    IMG + "/DistanceTool.bmp": (20, "bars", (230, 130, 30)), IMG + "/Find2.bmp": (16, "ring", (58, 82, 116)),
    IMG + "/Patrols-All.bmp": (20, "chevron", (50, 100, 200)), IMG + "/Production.png": (24, "house", (90, 90, 90)),
    IMG + "/Server.png": (20, "square", (58, 82, 116)), IMG + "/ShowAllOrders.bmp": (20, "right", (50, 160, 70)),
    IMG + "/TurnSummary.png": (24, "star", (235, 200, 40)), IMG + "/UI-News.png": (20, "envelope", (235, 200, 40)),
    IMG + "/UI-Reports.bmp": (20, "bars", (112, 138, 176)), IMG + "/UI-Trade.bmp": (20, "coin", (235, 200, 40)),
    IMG + "/UI-TradeAgreement.bmp": (20, "check", (50, 160, 70)),
    IMG + "/UI-UnitAnalysis.png": (20, "target", (200, 40, 40)), IMG + "/UI-Updates.png": (20, "refresh", (50, 160, 70)),
}
REPORTS_SPEED_FACE = SKIN + "/Button-White-30x21.png"

# The trade window's amount controls and marks and the diplomacy windows'
# white button faces: name -> (width, height).
TRADE_PICTURES = {
    IMG + "/TradeMinus1.bmp": (25, 18), IMG + "/TradePlus1.bmp": (25, 18), IMG + "/TradeUpDown.bmp": (24, 18),
    IMG + "/TradeEmpty.bmp": (32, 18), IMG + "/X2Circle.png": (18, 18),
    SKIN + "/Button-White-60.png": (61, 26), SKIN + "/Button-White-100.png": (100, 26),
}

# The diplomacy windows' pictures: the opinion gauge's blocks, the partner
# arrows and the attitude bar with its marker.
DIPLOMACY_PICTURES = {
    IMG + "/AI-TradeRedBlock.bmp": (6, 10), IMG + "/AI-TradeGrayBlock.bmp": (6, 10),
    IMG + "/PreviousPage.bmp": (8, 13), IMG + "/NextPage.bmp": (8, 13),
    SKIN + "/ForeignRelationsBar.bmp": (91, 18), SKIN + "/ForeignRelationsBar-White.bmp": (3, 18),
}

# The main menu's, the game screen's and the quick-start dialog's pictures:
# name -> (width, height, glyph, colour). Glyph "title-*" draws the title
# strip, "face" a plain button face, "frame" a button's rim alone, "bar" a
# progress bar piece.
SCREENS = {
    # The map editor's tools window: strip and tool buttons, brush choices, selection frames.
    SKIN + "/File.bmp": (25, 21, "envelope", (58, 82, 116)),
    SKIN + "/Folder.bmp": (25, 21, "up", (200, 160, 40)),
    SKIN + "/DropdownButton150x21.png": (154, 21, "frame", (170, 170, 170)),
    SKIN + "/Selection26.bmp": (27, 27, "frame", (50, 100, 200)),
    SKIN + "/Selection34.bmp": (35, 35, "frame", (50, 100, 200)),
    SKIN + "/Selection50x37.bmp": (51, 38, "frame", (50, 100, 200)),
    SKIN + "/Selection55x37.bmp": (55, 37, "frame", (50, 100, 200)),
    SKIN + "/Selection60x42.bmp": (60, 42, "frame", (50, 100, 200)),
    SKIN + "/Selection65x25.bmp": (65, 25, "frame", (50, 100, 200)),
    SKIN + "/Selection80x25.bmp": (80, 25, "frame", (50, 100, 200)),
    SKIN + "/Selection150x42.bmp": (151, 44, "frame", (50, 100, 200)),
    SKIN + "/Button-White-40.png": (40, 26, "frame", (50, 100, 200)),
    SKIN + "/Button-White-50.png": (51, 26, "frame", (50, 100, 200)),
    SKIN + "/Button-White-140.png": (150, 26, "frame", (50, 100, 200)),
    SKIN + "/WhiteButton-15x15.bmp": (17, 17, "frame", (170, 170, 170)),
    SKIN + "/Brush1.bmp": (21, 21, "disc", (60, 60, 60)),
    SKIN + "/Brush2.bmp": (21, 21, "disc", (80, 80, 80)),
    SKIN + "/Brush3.bmp": (21, 21, "disc", (100, 100, 100)),
    SKIN + "/Brush4.bmp": (21, 21, "disc", (120, 120, 120)),
    SKIN + "/Brush5.bmp": (21, 21, "disc", (140, 140, 140)),
    SKIN + "/ElevationInc2.bmp": (21, 21, "chevron", (50, 160, 70)),
    SKIN + "/ElevationInc.bmp": (21, 21, "plus", (50, 160, 70)),
    SKIN + "/ElevationSame.bmp": (21, 21, "minus", (128, 128, 128)),
    SKIN + "/ElevationDec.bmp": (21, 21, "minus", (200, 40, 40)),
    SKIN + "/ElevationDec2.bmp": (21, 21, "triangle", (200, 40, 40)),
    SKIN + "/Terrain-Arctic.bmp": (21, 21, "square", (235, 240, 250)),
    SKIN + "/Terrain-Desert.bmp": (21, 21, "square", (220, 200, 130)),
    SKIN + "/Terrain-Grass.bmp": (21, 21, "square", (90, 170, 70)),
    SKIN + "/Terrain-Forest.bmp": (21, 21, "square", (40, 110, 50)),
    SKIN + "/Terrain-Swamp.bmp": (21, 21, "square", (90, 110, 80)),
    SKIN + "/Terrain-Impassible.bmp": (21, 21, "x", (90, 60, 40)),
    SKIN + "/Terrain-ImpassibleRemove.bmp": (21, 21, "check", (90, 60, 40)),
    SKIN + "/Cursor.bmp": (29, 29, "right", (58, 82, 116)),
    SKIN + "/Drag.bmp": (29, 29, "diamond", (58, 82, 116)),
    SKIN + "/City.bmp": (48, 32, "house", (90, 90, 90)),
    SKIN + "/Gold.bmp": (28, 28, "coin", (235, 200, 40)),
    SKIN + "/Iron.bmp": (28, 28, "square", (120, 120, 130)),
    SKIN + "/Oil.bmp": (28, 28, "drop", (30, 30, 30)),
    SKIN + "/Food.bmp": (28, 28, "disc", (90, 170, 70)),
    SKIN + "/Properties.bmp": (15, 15, "target", (58, 82, 116)),
    SKIN + "/Delete.bmp": (15, 15, "x", (200, 40, 40)),
    IMG + "/Map-ClearWater.bmp": (21, 24, "drop", (50, 100, 200)),
    IMG + "/Map-GenerateRandom.bmp": (21, 24, "globe", (50, 160, 70)),
    IMG + "/Map-ClearLand.bmp": (21, 24, "square", (90, 170, 70)),
    IMG + "/UI-AddMountain.bmp": (30, 26, "mountain", (120, 100, 80)),
    IMG + "/UI-RemoveMountain.bmp": (30, 26, "cross", (120, 100, 80)),
    IMG + "/UI-Folder2.bmp": (22, 17, "up", (200, 160, 40)),
    IMG + "/ColorSquare.png": (23, 25, "frame", (90, 90, 90)),
    IMG + "/ColorNone.png": (13, 13, "x", (200, 40, 40)),
    IMG + "/UI-AddRoad.bmp": (30, 26, "bar", (150, 110, 60)),
    IMG + "/UI-RemoveRoad.bmp": (30, 26, "cross", (150, 110, 60)),
    IMG + "/UI-AddRoad2.bmp": (30, 26, "refresh", (150, 110, 60)),
    IMG + "/Airfield-White.bmp": (50, 32, "triangle", (90, 90, 90)),
    IMG + "/DefensePosition-c.png": (60, 44, "ring", (110, 90, 60)),
    IMG + "/StartLocation-Small.bmp": (15, 15, "star", (235, 200, 40)),
    IMG + "/Entrench-Small.bmp": (15, 15, "bars", (110, 90, 60)),
    IMG + "/TitleLeft.bmp": (150, 117, "title-left", (58, 82, 116)),
    IMG + "/TitleMiddle.bmp": (120, 117, "title-middle", (58, 82, 116)),
    IMG + "/TitleRight.bmp": (650, 117, "title-right", (58, 82, 116)),
    IMG + "/UI-Infantry.bmp": (48, 34, "star", (60, 110, 60)),
    IMG + "/UI-LoadIcon.bmp": (48, 34, "up", (200, 160, 40)),
    IMG + "/UI-Tutorial.bmp": (48, 34, "bubble", (60, 120, 200)),
    IMG + "/UI-UnitTimer.png": (48, 34, "clock", (230, 200, 60)),
    IMG + "/UI-Flags.bmp": (48, 34, "flag", (200, 50, 50)),
    IMG + "/UI-Timer.png": (34, 24, "clock", (60, 120, 200)),  # fits its 24-px title
    IMG + "/RandomAIPlayersBox.png": (321, 25, "face", (214, 220, 230)),
    # Preferences and play-by-email settings.
    SKIN + "/Button-White-120.png": (121, 26, "frame", (170, 170, 170)),
    SKIN + "/Button-White-50x21.png": (52, 23, "frame", (170, 170, 170)),
    IMG + "/TipOfTheDay-Lightbulb.png": (28, 22, "bubble", (230, 200, 60)),
    IMG + "/UI-Interface.png": (28, 25, "bars", (60, 150, 90)),
    IMG + "/UI-DownloadSmall.png": (10, 10, "up", (60, 120, 200)),
    IMG + "/Servers-Internet.bmp": (48, 34, "globe", (60, 120, 200)),
    IMG + "/Server-LAN.bmp": (48, 34, "bars", (60, 150, 90)),
    IMG + "/Server-PBEM.png": (48, 34, "envelope", (230, 200, 60)),
    IMG + "/QelMessenger.png": (48, 34, "bubble", (230, 130, 30)),
    IMG + "/UI-FindGamesIcon.bmp": (48, 34, "target", (60, 120, 200)),
    IMG + "/UI-Share.png": (48, 34, "up", (60, 150, 90)),
    IMG + "/UI-Updates.bmp": (48, 34, "down", (60, 150, 90)),
    IMG + "/Scenario.png": (48, 45, "mountain", (120, 100, 70)),
    IMG + "/UI-GameManual.bmp": (48, 34, "square", (150, 60, 60)),
    IMG + "/UI-ReportABug.bmp": (48, 34, "cross", (200, 50, 50)),
    IMG + "/UI-About.bmp": (48, 34, "disc", (60, 120, 200)),
    IMG + "/UserAccount-MainMenu.bmp": (48, 48, "house", (110, 140, 180)),
    SKIN + "/ButtonX-142x27.bmp": (142, 27, "face", (168, 174, 186)),
    IMG + "/UI-Updates-Small.bmp": (16, 16, "down", (60, 150, 90)),
    IMG + "/ButtonX-PlayersOnlineX0.bmp": (142, 28, "face", (168, 174, 186)),
    IMG + "/Pellwick-Logo.png": (142, 33, "logo", (58, 82, 116)),
    IMG + "/Pellwick-Logo-Hover.png": (142, 33, "logo", (112, 138, 176)),
    IMG + "/UI-Money.bmp": (24, 22, "coin", (230, 200, 60)),
    IMG + "/UI-Iron.bmp": (24, 22, "square", (128, 128, 140)),
    IMG + "/UI-Oil.bmp": (24, 22, "drop", (40, 40, 40)),
    IMG + "/UI-Food.bmp": (24, 22, "disc", (90, 160, 60)),
    IMG + "/Server-PBEM-Refresh.png": (24, 24, "refresh", (60, 120, 200)),
    IMG + "/UI-NextTurn.bmp": (26, 22, "right", (60, 150, 90)),
    IMG + "/PBEM-Downloads.png": (16, 16, "down", (60, 120, 200)),
    IMG + "/PBEM-Uploads.png": (16, 16, "up", (60, 120, 200)),
    IMG + "/UI-ReportABug-Small.bmp": (22, 20, "cross", (200, 50, 50)),
    IMG + "/UI-File.bmp": (22, 20, "square", (240, 240, 240)),
    IMG + "/UI-Folder.bmp": (22, 20, "envelope", (230, 200, 60)),
    IMG + "/UI-Folder-Disable.bmp": (22, 20, "envelope", (160, 160, 160)),
    IMG + "/GlobePage.bmp": (22, 20, "globe", (60, 120, 200)),
    IMG + "/UI-Preferences.bmp": (22, 20, "bars", (110, 110, 120)),
    IMG + "/UI-UserManual.png": (22, 20, "square", (150, 60, 60)),
    IMG + "/FieldOrders.png": (22, 20, "chevron", (60, 110, 60)),
    IMG + "/UI-Airfield2.bmp": (53, 26, "triangle", (110, 110, 120)),
    IMG + "/UI-Airfield2-d.bmp": (53, 26, "triangle", (180, 180, 180)),
    IMG + "/Upgrade.bmp": (30, 26, "up", (150, 60, 170)),
    IMG + "/Upgrade-disabled.bmp": (30, 26, "up", (180, 180, 180)),
    IMG + "/UI-Patrol.bmp": (30, 26, "refresh", (60, 120, 200)),
    IMG + "/UI-Patrol-disabled.bmp": (30, 26, "refresh", (180, 180, 180)),
    IMG + "/UI-Stop.bmp": (22, 22, "x", (200, 50, 50)),
    IMG + "/UI-Stop-disabled.bmp": (22, 22, "x", (180, 180, 180)),
    IMG + "/UI-Stop-OneOrder.bmp": (22, 22, "minus", (200, 50, 50)),
    IMG + "/UI-Stop-OneOrder-disabled.bmp": (22, 22, "minus", (180, 180, 180)),
    IMG + "/UI-Disband.bmp": (28, 26, "x", (40, 40, 40)),
    IMG + "/UI-Disband-disabled.bmp": (28, 26, "x", (180, 180, 180)),
    SKIN + "/Selection180x23.bmp": (180, 23, "face", (230, 230, 235)),
    IMG + "/TechProgressBar-1.png": (135, 25, "bar", (60, 120, 200)),
    IMG + "/TechProgressBar-2.png": (40, 25, "bar", (110, 110, 120)),
    IMG + "/TechProgressBarInc.png": (12, 12, "plus", (60, 150, 90)),
    IMG + "/TechProgressBarDec.png": (12, 12, "minus", (200, 50, 50)),
    IMG + "/TechProgressBar-Blue.png": (135, 21, "bar", (60, 120, 220)),
    IMG + "/TechProgressBar-Yellow.png": (135, 21, "bar", (230, 200, 40)),
    IMG + "/PlusGreen.png": (9, 9, "plus", (40, 170, 60)),
    IMG + "/MinusRed.png": (9, 9, "minus", (210, 50, 50)),
    IMG + "/UI-Resizer.bmp": (4, 40, "face", (128, 128, 128)),
    IMG + "/Map.bmp": (40, 30, "mountain", (90, 140, 70)),
    IMG + "/Unitbar-ScrollLeft.png": (18, 69, "left", (58, 82, 116)),
    IMG + "/Unitbar-ScrollLeft-d.png": (18, 69, "left", (180, 180, 180)),
    IMG + "/Unitbar-ScrollRight.png": (18, 69, "right", (58, 82, 116)),
    IMG + "/Unitbar-ScrollRight-d.png": (18, 69, "right", (180, 180, 180)),
    # City dialog, replay picture, national summary and the end of the game
    IMG + "/InProduction.bmp": (16, 14, "right", (60, 150, 90)),
    IMG + "/Delete.png": (16, 16, "x", (200, 50, 50)),
    IMG + "/Death.bmp": (16, 16, "cross", (40, 40, 40)),
    IMG + "/AIRegionReplayItem.png": (8, 8, "disc", (200, 200, 200)),
    IMG + "/NationalSummaryHeader.png": (200, 72, "bars", (58, 82, 116)),
    IMG + "/NationalSummary-ColumnHeader.png": (125, 19, "face", (200, 206, 216)),
    IMG + "/NationalResult-Row.png": (533, 29, "face", (236, 238, 242)),
    IMG + "/PlayerWon2.png": (170, 200, "star", (230, 190, 40)),
    IMG + "/PlayerLost2-Defeated.png": (170, 200, "x", (180, 40, 40)),
    IMG + "/PlayerLost2-Resigned.png": (170, 200, "flag", (150, 150, 160)),
    IMG + "/PlayerLost-Defeated.png": (400, 235, "x", (180, 40, 40)),
    IMG + "/PlayerLost-Resigned.png": (400, 235, "flag", (150, 150, 160)),
    IMG + "/FlagOutline.png": (56, 40, "face", (90, 90, 100)),
    # The unit-image editor: background colour squares (the button's colour
    # shows inside the rim), the play buttons and the small step buttons
    IMG + "/ColorSquare.png": (23, 25, "frame", (70, 70, 70)),
    IMG + "/Play.png": (30, 24, "right", (60, 150, 90)),
    SKIN + "/WhiteButton-15x15.bmp": (17, 17, "face", (255, 255, 255)),
    # The Internet lobby: a game row's arrow, a locked room, the note button.
    IMG + "/ArrowRight.png": (12, 12, "arrow-right", (60, 120, 200)),
    IMG + "/Lock.png": (12, 14, "lock", (150, 120, 40)),
    IMG + "/LeaveNote.bmp": (20, 20, "envelope", (230, 200, 60)),
}

# The program's cursors (by resource id) and its window icon.
CURSOR_IDS = [167, 152, 160, 1008, 1009, 161, 165, 199, 192, 175, 1010, 150, 1007, 198]
CURSOR_DIR = "Cursors"
CURSOR_SIZE = 32
HOT_SPOTS = CURSOR_DIR + "/HotSpots.txt"
ICON = "Icons/Icon128.png"
ICON_SIZE = 64

# The tray program's icons (normal 128, alert 134) and its small pictures:
# name -> (width, height, glyph, colour).
MESSENGER_ICONS = {128: "Icons/Messenger128.png", 134: "Icons/Messenger134.png"}
MESSENGER_IMAGES = {
    "Back-Small.bmp": (20, 20, "chevron", (60, 60, 60)),
    "Globe13x13.bmp": (13, 13, "globe", (80, 150, 210)),
    "Mail-17x11.png": (17, 11, "envelope", (90, 90, 90)),
    "Help.bmp": (16, 16, "ring", (50, 100, 200)),
    "Dropdown.bmp": (9, 5, "triangle", (40, 40, 40)),
}

# The game manual's pictures: the browser's navigation and caption pictures,
# the statistics page's difference marker and empty template, and the 16
# colour boxes of the combat value table, red to green. A box is 10 px wide:
# it stands 11 px before its text (a trade row's status, a value column).
MANUAL_IMAGES = {
    IMG + "/Browser-Back1.png": (40, 33), IMG + "/Browser-Back2.png": (40, 33),
    IMG + "/Browser-Forward1.png": (40, 33), IMG + "/Browser-Forward2.png": (40, 33),
    IMG + "/UI-GameManual-Purple.bmp": (30, 24), IMG + "/Unitset2.png": (40, 30),
    IMG + "/Page.bmp": (12, 14), SKIN + "/UL-GameRules.bmp": (30, 25),
    IMG + "/Delta.bmp": (9, 9), SKIN + "/Blank64x48.bmp": (64, 48),
}
COLOR_BOXES = ["ColorBox-%d-%d-0.bmp" % rg for rg in
               [(255, 0), (255, 40), (255, 70), (255, 100), (255, 130), (255, 160), (255, 190), (255, 220),
                (255, 255), (220, 255), (190, 255), (160, 255), (130, 255), (100, 255), (0, 255), (0, 230)]]
for _n in COLOR_BOXES:
    MANUAL_IMAGES[IMG + "/" + _n] = (10, 10)


def cursor_file(rid):
    return "%s/Cursor%d.png" % (CURSOR_DIR, rid)


# Sizes the layout code relies on: exact (w, h), or None for "any" on that axis.
SIZES = {
    SKIN + "/ButtonBlank90.bmp": (90, 28),
    SKIN + "/TabUpperLeft.bmp": (5, 39), SKIN + "/TabUpperRight.bmp": (5, 39),
    IMG + "/WarningIcon.bmp": (43, 43), IMG + "/Stopwatch.bmp": (30, 30),
    IMG + "/SplashScreen-Top.bmp": (200, 80), IMG + "/UI-ReplayTurn-Thumb.bmp": (12, 15),
    IMG + "/UI-ReplayTurn.bmp": (116, 18), IMG + "/TipOfTheDay.png": (100, 150),
    IMG + "/ChatTo.bmp": (7, 9),
    ICON: (ICON_SIZE, ICON_SIZE),
}
for _n in DIALOG_SKINS:
    if _n.startswith("Button") and _n != "ButtonBlank90.bmp":
        SIZES[SKIN + "/" + _n] = (19, 19)
for _w in (70, 80, 110, 150):
    SIZES[SKIN + "/ButtonBlank%d.bmp" % _w] = (_w, 28)
for _n in ANALYSIS_POINTS:
    SIZES[SKIN + "/" + _n] = (7, 7)
for _name in SPLASHES:
    SIZES[IMG + "/" + _name] = (400, 239)
for _n in SCROLL_PIECES:
    _len = int("".join(c for c in _n if c.isdigit()) or 2)
    SIZES[IMG + "/" + _n] = (18, _len) if "TopBottom" in _n or "TopEdge" in _n or \
        "BottomEdge" in _n else (_len, 18)
for _t in TERRAIN:
    SIZES[IMG + "/" + _t] = (256, 256)
for _name, (_w, _h, _glyph, _c) in SCREENS.items():
    SIZES[_name] = (_w, _h)
for _rid in CURSOR_IDS:
    SIZES[cursor_file(_rid)] = (CURSOR_SIZE, CURSOR_SIZE)
for _rel in MESSENGER_ICONS.values():
    SIZES[_rel] = (ICON_SIZE, ICON_SIZE)
for _name, (_w, _h, _glyph, _c) in MESSENGER_IMAGES.items():
    SIZES[IMG + "/" + _name] = (_w, _h)
for _name, _size in MANUAL_IMAGES.items():
    SIZES[_name] = _size
# Check marks sit left of a caption that starts at x 14.
MAX_WIDTH = {SKIN + "/" + n: 13 for n in ("Check1.bmp", "Check2.bmp", "CheckGray.bmp",
                                          "Check-Disabled.bmp", "Check-RedX.bmp")}
MAX_WIDTH[IMG + "/IconCheck.bmp"] = 43 - 7
MAX_WIDTH[IMG + "/" + SPLASH_NOTICE] = 18


# The resources reports' header icons, the technology tree's connector
# pieces (50 x 40: a line on each side the name's digits mark, top, right,
# bottom, left) and the skin's 150-px text button.
RESOURCE_ICONS = {
    IMG + "/Money-White.bmp": ("coin", (200, 160, 40)), IMG + "/Iron-White64x48.bmp": ("bars", (110, 110, 120)),
    IMG + "/Oil-White64x48.bmp": ("drop", (40, 40, 40)), IMG + "/Food-Grain-White64x48.bmp": ("star", (200, 170, 60)),
}
TECH_CONNECTORS = {IMG + "/Tech%s.bmp" % sides: sides for sides in ("0111", "0101", "1010", "1100", "1110")}
SKIN_BUTTON_150 = SKIN + "/Button.bmp"


def all_files():
    """Every (relative path, role) the program loads; role is 'any', 'sprite' or 'mask'."""
    out = {}
    for folder, name in [(SKIN, n) for n in DIALOG_SKINS] + LIST_A + OTHER:
        out.setdefault(folder + "/" + name, "any")
    for name in LIST_B_SINGLE:
        out[IMG + "/" + name] = "sprite"
    for colour, mask in LIST_B_PAIRS:
        out[IMG + "/" + colour] = "sprite"
        out[IMG + "/" + mask] = "mask"
    for name in TERRAIN:
        out[IMG + "/" + name] = "sprite"
    for rid in CURSOR_IDS:
        out[cursor_file(rid)] = "any"
    for name in SCREENS:
        out[name] = "any"
    for name in list(REPORTS_PANEL) + [REPORTS_SPEED_FACE]:
        out[name] = "any"
    for name in TRADE_PICTURES:
        out[name] = "any"
    for name in DIPLOMACY_PICTURES:
        out[name] = "any"
    out[ICON] = "any"
    for rel in MESSENGER_ICONS.values():
        out[rel] = "any"
    for name in MESSENGER_IMAGES:
        out[IMG + "/" + name] = "any"
    for name in MANUAL_IMAGES:
        out[name] = "any"
    for name in list(RESOURCE_ICONS) + list(TECH_CONNECTORS) + [SKIN_BUTTON_150]:
        out[name] = "any"
    return out


# ------------------------------------------------------------ readers

def picture_info(path):
    """(width, height, form) or raises ValueError saying what is wrong."""
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".bmp"):
        if len(data) < 54 or data[:2] != b"BM":
            raise ValueError("not a BMP")
        size, offset = struct.unpack_from("<I", data, 2)[0], struct.unpack_from("<I", data, 10)[0]
        hsize, w, h, _, bpp, comp, isize = struct.unpack_from("<IiiHHII", data, 14)
        if hsize != 40 or bpp != 24 or comp != 0:
            raise ValueError("not a plain 24-bit BMP (header %d, %d bits, compression %d)"
                             % (hsize, bpp, comp))
        if w <= 0 or h <= 0:
            raise ValueError("not bottom-up with a positive size")
        stride = (w * 3 + 3) & ~3
        if offset != 54 or size != len(data) or len(data) < offset + stride * h \
                or isize != stride * h:
            raise ValueError("sizes in the header do not match the file")
        return w, h, "bmp"
    if path.endswith(".png"):
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError("not a PNG")
        pos, kinds, w, h = 8, [], None, None
        while pos + 8 <= len(data):
            n, kind = struct.unpack_from(">I4s", data, pos)
            if kind == b"IHDR":
                w, h, depth, colour = struct.unpack_from(">IIBB", data, pos + 8)
                if depth != 8 or colour not in (2, 6):
                    raise ValueError("not 8-bit RGB or RGBA")
            kinds.append(kind)
            pos += 12 + n
        bad = [k.decode() for k in kinds if k in (b"bKGD", b"gAMA", b"cHRM", b"sRGB", b"iCCP")]
        if bad or not kinds or kinds[0] != b"IHDR" or kinds[-1] != b"IEND":
            raise ValueError("bad chunks %s" % bad if bad else "damaged chunk list")
        return w, h, "png"
    raise ValueError("unknown picture type")


def read_hot_spots(path):
    spots = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            parts = line.split()
            if len(parts) != 3:
                raise ValueError("hot-spot line %r is not 'id x y'" % line)
            spots[int(parts[0])] = (int(parts[1]), int(parts[2]))
    return spots


def check(data_dir):
    errors = []
    files = all_files()
    infos = {}
    for rel, role in sorted(files.items()):
        path = os.path.join(data_dir, rel)
        if not os.path.isfile(path):
            errors.append("missing: %s" % rel)
            continue
        try:
            w, h, _ = infos[rel] = picture_info(path)
        except ValueError as e:
            errors.append("%s: %s" % (rel, e))
            continue
        want = SIZES.get(rel)
        if want and (w, h) != want:
            errors.append("%s: %d x %d, expected %d x %d" % (rel, w, h, want[0], want[1]))
        if rel in MAX_WIDTH and w > MAX_WIDTH[rel]:
            errors.append("%s: %d px wide, at most %d" % (rel, w, MAX_WIDTH[rel]))
        if role != "any" and (w > 256 or h > 256):
            errors.append("%s: %d x %d is larger than a map texture" % (rel, w, h))
    for colour, mask in LIST_B_PAIRS:
        a, b = infos.get(IMG + "/" + colour), infos.get(IMG + "/" + mask)
        if a and b and (a[2] != "bmp" or a[:2] != b[:2]):
            errors.append("%s and %s differ in size or form" % (colour, mask))
    try:
        spots = read_hot_spots(os.path.join(data_dir, HOT_SPOTS))
        for rid in CURSOR_IDS:
            x, y = spots.get(rid, (-1, -1))
            if not (0 <= x < CURSOR_SIZE and 0 <= y < CURSOR_SIZE):
                errors.append("cursor %d: no hot spot inside the picture" % rid)
    except (OSError, ValueError) as e:
        errors.append("%s: %s" % (HOT_SPOTS, e))
    return errors, len(files)


def main():
    data_dir = sys.argv[1] if len(sys.argv) > 1 else \
        os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")
    errors, n = check(data_dir)
    for e in errors:
        print(e)
    print("%d interface pictures checked, %d problems" % (n, len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
