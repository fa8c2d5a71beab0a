// The shared off-screen picture that boxes and charts paint through. The main
// window makes it the size of its client area at start; anything wider or
// taller that needs it before or after makes it larger.
#pragma once

class CMaskedBitmap;

extern CMaskedBitmap* g_BackBuffer;

// The back buffer, made or remade so that it holds at least width x height.
// It lives until the program ends.
CMaskedBitmap* GetBackBuffer(int width, int height);
