// Takes a master out of its catalog with all its versions, so that its file
// can be imported afresh (the import does this for a file that changed on
// disk since the catalog recorded it). The rows are marked removed, not
// deleted: each version's cached previews are deleted from disk, its folder
// entries leave their containers (whose requestors hear of it), a version
// that has no other place loses its browse links and its row, stacks left
// with one version or none are taken apart, and the master's rows are
// marked removed and the asset detached from them.
#pragma once

#include "tasks/assets/AssetPtr.h"

class ImageMasterAsset;

// Never throws: every failure is logged and handled inside. The master's
// own rows are removed only when every one of its entries was.
void deportMaster(AssetPtr<ImageMasterAsset> master);
