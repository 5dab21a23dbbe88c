#include "ui/workspace/CatalogsDWidget.h"

#include "ui/workspace/CSimpleSearchWidget.h"
#include "ui/frame/DBDialog.h"

#include <QVBoxLayout>

CatalogsDWidget::CatalogsDWidget(DBModel* model, QWidget* parent) : DWidget(parent, "catalogs_dwidget")
{
    setObjectName(QStringLiteral("catalogs_dwidget"));
    m_content = new QWidget(contentParent());
    m_content->setObjectName(QStringLiteral("Catalogs"));
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    m_search = new CSimpleSearchWidget(m_content);
    m_search->setObjectName(QStringLiteral("catalogSearch"));
    layout->addWidget(m_search);
    m_view = new DBView(model, m_content);
    m_view->setObjectName(QStringLiteral("catalogTree"));
    layout->addWidget(m_view, 1);
    setWidget(m_content);
}
