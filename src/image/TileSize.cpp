#include "image/TileSize.h"

int TileSize::s_width = 256;
int TileSize::s_height = 256;
int TileSize::s_pad = 4;
