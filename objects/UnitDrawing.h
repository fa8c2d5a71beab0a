// How mobiles show themselves on the map: the facing that follows their
// apparent motion, the fading ghost of a unit out of sight, the unit's
// picture with its status marks, its picture in panels, the range rings of a
// selected mobile and the view circles along its planned path. The map view's
// builder calls these for each unit (DrawUnitOnMap is the unit's map drawing).
#pragma once

#include <vector>

#include "objects/MapObject.h"
#include "platform/String.h"
#include "world/MapDrawing.h"

class CBoolMap;
class CPoiMobile;
class CUnit;
class IMapDrawing;
class IPictureSurface;

// World units per turn the mobile appears to move at; (0, 0) standing still.
void GetApparentVelocity(CPoiMobile& mobile, float& vx, float& vy);
// One of 16 facings (0 north, clockwise); moving tells whether it moves.
int GetFacingFromMotion(CPoiMobile& mobile, bool& moving);
// One step of the displayed facing towards the facing (aircraft: at once);
// the new displayed facing.
int TurnTowardsFacing(CPoiMobile& mobile, int facing);
// Opacity of a unit last seen a while ago (0: not drawn).
float GetGhostAlpha(const CPoiMobile& mobile);

void DrawUnitOnMap(CUnit& unit, IMapDrawing& drawing);
// The unit's picture at its position.
void DrawUnit(CUnit& unit, IMapDrawing& drawing, bool moving, int facing);
// The same at a point and in a style of the caller's (a group draws its
// lead unit at its own position).
void DrawUnitAt(CUnit& unit, IMapDrawing& drawing, bool moving, int facing, SMapPoint at, CSpriteStyle style);
// The airfield-building bar of a mobile standing at (x, y).
void DrawAirfieldProgress(CPoiMobile& mobile, IMapDrawing& drawing, float x, float y);
// The picture with its marks for panels, lists and dialogs.
void DrawUnitOnSurface(CUnit& unit, IPictureSurface& surface, int x, int y);
void DrawSelectionMarker(CPoiMobile& mobile, IMapDrawing& drawing);
void DrawFieldOrderIcon(CPoiMobile& mobile, IMapDrawing& drawing);
// Range circles of the unit's attacks; filter (null: all) names combat types.
void DrawAttackRanges(CUnit& unit, IMapDrawing& drawing, const std::vector<CString>* filter);
void DrawMovementRanges(CPoiMobile& mobile, IMapDrawing& drawing, bool withPath);
// Marks in circles what the mobile will see along its planned path.
void AddPlannedViewCircles(CPoiMobile& mobile, int player, CBoolMap& circles);
