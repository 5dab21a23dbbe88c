#include "engine/ConvolveMatrix.h"

namespace HDREngine {

template class KernelSourceIterator<unsigned char>;
template class KernelSourceIterator<unsigned char const>;
template class KernelSourceIterator<unsigned short>;
template class KernelSourceIterator<unsigned short const>;
template class ConvolveMatrix<unsigned char>;
template class ConvolveMatrix<unsigned short>;

} // namespace HDREngine
