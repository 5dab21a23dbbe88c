// In place of the libvips anchors of the picture engines when the build did
// not find libvips: the anchors' benchmark fails instead of vanishing.
#include "BenchAnchor.h"

namespace {

ZANDREL_MISSING_ANCHOR(BM_VipsAnchors, "libvips");
ZANDREL_MISSING_ANCHOR(BM_VipsHighPass16, "libvips");
ZANDREL_MISSING_ANCHOR(BM_VipsComposite16, "libvips");
ZANDREL_MISSING_ANCHOR(BM_VipsDab16, "libvips");

} // namespace
