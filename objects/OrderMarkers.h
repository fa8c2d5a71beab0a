// What an order answers the user interface: whether it moves its mobile now,
// how long it takes, and how it is marked on the map (for the view builder)
// and in the unit's orders panel. User-interface thread, but for
// IsMovingNow, which the server's order costs read too.
#pragma once

class CUnitOrder;
class IInfoPanel;
class IMapDrawing;

bool IsMovingNow(const CUnitOrder& order);
// Turns to travel the remaining path.
float GetMoveTime(const CUnitOrder& order);
// Turns the whole order takes.
float GetOrderTime(const CUnitOrder& order);
void DrawMarker(const CUnitOrder& order, IMapDrawing& drawing);
// Attack orders: the blast ellipse and the target marker.
void DrawRangeMarker(const CUnitOrder& order, IMapDrawing& drawing);
// Movement orders: the creeping dots of the style (0 plain, 1 and 2
// highlighted) from (x, y) along the path to the aim; (x, y) becomes the last
// point reached.
void DrawNodes(const CUnitOrder& order, IMapDrawing& drawing, float& x, float& y, int style);
// The dots of the style; (x, y) becomes the aim point.
void DrawPath(const CUnitOrder& order, IMapDrawing& drawing, int style, float& x, float& y);
// The time up to the end of this order as a label at (x, row) of the panel;
// width grows to hold it, row moves down a line.
void AddTimeLabel(const CUnitOrder& order, IInfoPanel& panel, int x, int& width, int& row);
