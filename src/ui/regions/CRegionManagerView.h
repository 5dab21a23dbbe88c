// The layer and region manager and its panel view. Until layers can be
// edited from the interface the manager holds nothing and the view is an
// empty panel that hears the image tool bar's cursor mode.
#pragma once

#include "ui/mainwindow/TarvelToolBar.h"

#include <QObject>
#include <QWidget>

class CRegionManager : public QObject
{
    Q_OBJECT

public:
    explicit CRegionManager(QObject* parent = nullptr);
};

class CRegionManagerView : public QWidget
{
    Q_OBJECT

public:
    explicit CRegionManagerView(CRegionManager* manager, QWidget* parent = nullptr);

    CRegionManager* manager() const { return m_manager; }
    // The last mode heard.
    TarvelToolBar::cursorModes cursorMode() const { return m_mode; }

public slots:
    void changeCursorMode(TarvelToolBar::cursorModes mode);

private:
    CRegionManager* m_manager;
    TarvelToolBar::cursorModes m_mode = TarvelToolBar::NoCursorMode;
};
