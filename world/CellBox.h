// A rectangle of map cells, both ends included.
#pragma once

struct SCellBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool IsEmpty() const { return x1 < x0 || y1 < y0; }
    bool Holds(const SCellBox& o) const { return x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1; }
};
