#include "engine/align/AlignByFeature.h"

namespace HDREngine {

template class AlignByFeature<unsigned char>;
template class AlignByFeature<unsigned short>;

} // namespace HDREngine
