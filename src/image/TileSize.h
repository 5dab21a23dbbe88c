// The size of one render tile of the develop pipe and the pad around it.
// Late initialisation sets them once, before the image block pool is first
// used (the pool sizes its blocks from them); the tile code only reads them.
// They live with the image buffers because the pool below the pipe needs them.
#pragma once

struct TileSize
{
    static int s_width;
    static int s_height;
    static int s_pad;
};
