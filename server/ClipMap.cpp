// Cropping or enlarging the map in the map editor.
#include "server/WorldDescServer.h"

void CWorldDescServer::ClipMap(int x0, int y0, int width, int height) {
    (void)x0; (void)y0; (void)width; (void)height;
}
