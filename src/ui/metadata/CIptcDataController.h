// The metadata field tree: an unnamed root with one field node per field of
// the catalogue, built when the manager window is first shown and fixed for
// the rest of the run. The metadata sets find their fields here.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class CIptcData;
class CIptcDataManagerWidget;

class CIptcDataController : public QObject
{
    Q_OBJECT

public:
    explicit CIptcDataController(QObject* parent = nullptr);
    ~CIptcDataController() override;

    virtual CIptcData* getRoot() const { return m_root; }
    virtual void setView(CIptcDataManagerWidget* view) { m_view = view; }
    virtual CIptcDataManagerWidget* view() const { return m_view; }
    // The node of a path ("" the root; ";City" and "City" the field City);
    // null when there is none.
    virtual CIptcData* findIptcData(QString path);
    // One node per catalogue field, labelled "group:display name"; the
    // date is filed under "Misc".
    virtual bool loadIptcData();
    // Inserts the nodes under the parent at the row (-1 after the last
    // child); the tree owns them.
    virtual void doAddIptcData(CIptcData* parent, QList<CIptcData*>& items, int row);

public slots:
    // The field list is fixed: nothing to add and nothing to write.
    virtual void addChildIptcData();
    virtual bool saveIptcData();

private:
    CIptcData* m_root;
    CIptcDataManagerWidget* m_view = nullptr;
};
