// The floating bar under the crop rectangle: apply, clear, the grid switch,
// the quarter turn and a list of crop presets (the user's first, then the
// program's). It lives in the scene as a child item of the crop tool and
// keeps its size on screen at every zoom and angle.
#pragma once

#include <QMap>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>

class CropToolOptionsParam;
class HDRToolComboBox;
class QAction;
class QGraphicsItem;
class QGraphicsProxyWidget;
class QToolBar;

class CropBottomToolBar : public QObject
{
    Q_OBJECT
public:
    CropBottomToolBar(QObject* parent, QGraphicsItem* graphicsParent);
    ~CropBottomToolBar() override;

    // Kept unless null; not owned.
    void setPythonParam(CropToolOptionsParam* param);
    CropToolOptionsParam* pythonParam() const { return m_param; }
    void setVisibleSceneRect(QRectF const& rect);
    void setZoomFactor(int zoom);

    // Makes the first entry that reads exactly `text` current without
    // loading its preset.
    void itemSelectedChange(QString const& text);
    void selectDefaultItem();
    // A preset the user has just saved; names that are no preset name are
    // refused.
    void addSingleItem(QString const& name);

    QGraphicsProxyWidget* proxy() const { return m_proxy; }
    HDRToolComboBox* comboBox() const { return m_comboBox; }
    QToolBar* toolBar() const;
    QAction* gridAction() const { return m_gridAction; }
    // The preset that an entry loads: its name and file.
    QString presetName(int index) const { return m_presetNames.value(index); }
    QString presetFile(int index) const;

public slots:
    void moveCenterBottom(QRectF const& targetSceneRect, qint32 margin);
    void setVisibility(bool visibility);
    void onItemChanged(int index);
    void onLoadFiles();

signals:
    void cropApplied();
    void cropCleared();
    void gridEnabled();
    void cropRotate();
    void pythonParamChanged();

private:
    void appendPreset(QString const& text, QString const& name, QString const& file);

    QGraphicsProxyWidget* m_proxy = nullptr;
    HDRToolComboBox* m_comboBox = nullptr;
    QAction* m_gridAction = nullptr;
    QRectF m_visibleSceneRect = QRectF(0, 0, 0, 0);
    QStringList m_userPresets;
    QStringList m_defaultPresets;
    QMap<int, QString> m_presetNames;
    // Each entry loads the file it was listed from; an added user preset
    // has no file yet and stands for the user preset of its name.
    QMap<int, QString> m_presetFiles;
    int m_zoom = 1;
    CropToolOptionsParam* m_param = nullptr;
};
