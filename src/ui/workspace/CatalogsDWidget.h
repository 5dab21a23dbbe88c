// The catalogs panel of the left tool box: the search field above the
// catalog tree.
#pragma once

#include "ui/widgets/DWidget.h"

class CSimpleSearchWidget;
class DBModel;
class DBView;

class CatalogsDWidget : public DWidget
{
    Q_OBJECT

public:
    CatalogsDWidget(DBModel* model, QWidget* parent);

    CSimpleSearchWidget* searchWidget() const { return m_search; }
    DBView* dbView() const { return m_view; }
    QWidget* widget() override { return m_content; }

private:
    QWidget* m_content;
    CSimpleSearchWidget* m_search;
    DBView* m_view;
};
