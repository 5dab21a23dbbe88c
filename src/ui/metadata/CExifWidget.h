// The metadata panel: a grid of property cells, one row per field id, that
// shows the fields of one version: the command hub's hot version or, while
// hover following is on, the version under the pointer. Edits are allowed
// only while the panel shows the hot version; every cell stores its change
// through dataChanged, one undoable step "Metadata Updated".
//
// A hidden panel loads nothing: it remembers the last request and catches
// up when it is shown.
#pragma once

#include "core/base/DbID.h"
#include "library/versions/IptcDataDisplay.h"
#include "library/versions/VersionAsset.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

class IPropertyCell;
class QGridLayout;
class Settings;

class CExifWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CExifWidget(QWidget* parent = nullptr);
    ~CExifWidget() override;

    // Stores the field ids and rebuilds the cells.
    void setExifProperties(const QStringList& ids);
    QStringList exifProperties() const { return m_ids; }
    void refresh() { updateUi(true); }
    // Marks the instance as the floating one (read by buildUi): read-only
    // cells, and dates, lenses and single-line texts as plain text.
    void setFloating(bool floating) { m_floating = floating; }
    void setUpdateOnMouseOver(bool on);
    // Loads the version of the id (a blocking wait) and shows it.
    void versionUpdate(DbID id, QPointF pos, bool force);
    virtual void buildUi();
    virtual void updateUi(bool clearFocus);
    QSize sizeHint() const override;

    const QList<IPropertyCell*>& cells() const { return m_cells; }
    const AssetPtr<VersionAsset>& shownVersion() const { return m_version; }
    DbID shownId() const { return m_shownId; }

    // Stores a metadata change of one version as an undoable bulk settings
    // change on the command hub; the change is copied. An id with a zero
    // half is logged and dropped.
    static void dataChanged(DbID version, Settings* change);

public slots:
    virtual void hotnessChanged(AssetPtr<VersionAsset> hotness);
    virtual void versionHover(DbID id, QPointF pos, bool bForce);
    void versionHover(DbID id, QPointF pos) { versionHover(id, pos, false); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clearShown();
    bool cellsHoldFocus() const;

    DbID m_shownId;
    DbID m_requestedId;
    QPointF m_hoverPos;
    QGridLayout* m_grid;
    IptcDataDisplay m_display;
    AssetPtr<VersionAsset> m_version;
    QString m_versionName;
    QStringList m_ids;
    QList<IPropertyCell*> m_cells;
    bool m_floating = false;
    bool m_hoverFollow = true;
    // The last id that named no version, logged once.
    DbID m_missingLogged;
};
