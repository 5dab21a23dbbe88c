#include "settings/CShapeRegion.h"

QString CShapeRegion::getCacheID() const
{
    return QStringLiteral("MIP = %1; %2").arg(m_mip).arg(m_uuid.toString());
}

int CShapeRegion::getFeatherRadius() const
{
    return m_featherRadius;
}
