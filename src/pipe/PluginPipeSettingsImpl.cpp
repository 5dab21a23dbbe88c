#include "pipe/PluginPipeSettingsImpl.h"

#include "pipe/PipeSettings.h"

namespace {
const QSize s_noSize;
const QTransform s_identity;
} // namespace

int PluginPipeSettingsImpl::fileType() const
{
    return m_settings->fileType;
}

int PluginPipeSettingsImpl::mip() const
{
    return m_settings->mip;
}

QSize const& PluginPipeSettingsImpl::size(int, int) const
{
    return s_noSize;
}

QTransform const& PluginPipeSettingsImpl::transform(int, int) const
{
    return s_identity;
}

QSize PluginPipeSettingsImpl::tileSize() const
{
    return m_settings->tileSize;
}

int PluginPipeSettingsImpl::tilePad() const
{
    return m_settings->pad;
}

int PluginPipeSettingsImpl::paddedWidth() const
{
    return m_settings->tileSize.width() + 2 * m_settings->pad;
}

int PluginPipeSettingsImpl::paddedHeight() const
{
    return m_settings->tileSize.height() + 2 * m_settings->pad;
}

PluginData_0* PluginPipeSettingsImpl::dependency(QString const&) const
{
    return nullptr;
}

PluginTile_0* PluginPipeSettingsImpl::tileAt(int, int, int, int) const
{
    return nullptr;
}

PluginTile_0* PluginPipeSettingsImpl::tileAtXY(int, int, int, int) const
{
    return nullptr;
}

QList<PluginDependency*> PluginPipeSettingsImpl::tilesIn(QRect const&, int, int) const
{
    return {};
}

bool PluginPipeSettingsImpl::crop() const
{
    return m_settings->crop;
}

QString PluginPipeSettingsImpl::versionName() const
{
    return QString();
}
