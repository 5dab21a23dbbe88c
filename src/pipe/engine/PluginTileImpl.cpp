#include "pipe/engine/PluginTileImpl.h"

#include "image/BImage.h"
#include "image/PluginImageImpl.h"
#include "pipe/engine/StackTile.h"

namespace {

PluginImage_0* view(BImage* image)
{
    return image ? image->proxy() : nullptr;
}

} // namespace

int PluginTileImpl::col() const
{
    return m_tile->column();
}

int PluginTileImpl::row() const
{
    return m_tile->row();
}

int PluginTileImpl::x() const
{
    return m_tile->x();
}

int PluginTileImpl::y() const
{
    return m_tile->y();
}

int PluginTileImpl::step() const
{
    return m_tile->step();
}

QSize PluginTileImpl::activeSize() const
{
    return m_tile->activeSize();
}

PluginImage_0* PluginTileImpl::image() const
{
    return view(m_tile->image());
}

PluginImage_0* PluginTileImpl::tmpImage() const
{
    return view(m_tile->tempImage());
}

PluginImage_0* PluginTileImpl::originalImage() const
{
    return view(m_tile->mainLayerImage());
}

PluginImage_0* PluginTileImpl::alphaImage(int layer) const
{
    return view(m_tile->alphaImage(layer));
}

bool PluginTileImpl::needsBlending() const
{
    return m_tile->needsBlending();
}

void PluginTileImpl::setNeedsBlending(bool blend)
{
    m_tile->setNeedsBlending(blend);
}
