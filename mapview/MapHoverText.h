// The map's hover text of one object in the tooltip, as the map shows it when
// the pointer rests on the object.
#pragma once

class CBCTooltip2;
class CPoiObject;

// Adds the object's lines to the tip's content panel from `row` (moving it
// down) and widens `width` to hold them.
void AddObjectHoverText(CBCTooltip2& tip, CPoiObject& object, int& width, int& row);
