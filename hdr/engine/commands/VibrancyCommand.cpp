#include "engine/commands/VibrancyCommand.h"

#include "engine/colour/ColourTables.h"
#include "engine/kernels/TableRows.h"

#include <memory>
#include <type_traits>

namespace HDREngine {

template <typename T>
bool VibrancyCommand<T const>::doImpl()
{
    if (!m_source || !m_destination || m_source->format() != m_destination->format() ||
        m_source->colorCount() != 3 || m_destination->colorCount() != 3)
        return false;
    return colorVibrancyDIBHDR(m_source, m_destination, m_vibrancy);
}

template <typename T>
bool VibrancyCommand<T const>::colorVibrancyDIBHDR(BaseData<T const>* source, BaseData<T>* destination, int vibrancy)
{
    HDR_ENGINE_CHECK(source->colorCount() == 3, "!\"Unsupport image format!\"");
    std::unique_ptr<VTetra, void (*)(VTetra*)> table(
        VibrancyDetail::newTable(std::is_same<T, unsigned short>::value, vibrancy), &ClaheDetail::destroy);
    return mapRowsThroughTable(table.get(), source, destination, this->m_event);
}

template class VibrancyCommand<unsigned char const>;
template class VibrancyCommand<unsigned short const>;

} // namespace HDREngine
