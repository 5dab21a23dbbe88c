// A plug-in as the host sees it. A plug-in library exports the factory
// function t5plugin, which returns its Plugin_0.
//
// This is a binary interface shared with plug-in libraries: the order of the
// virtual operations and their signatures must not change.
#pragma once

#include "plugins/api/PluginDependency.h"

#include <QList>
#include <QString>
#include <QStringList>

class PluginHub_0;
class QWidget;

class Plugin_0
{
public:
    virtual ~Plugin_0() {}

    // The interface version; the host accepts 3 only.
    virtual int version() { return 3; }
    // Ascending order of registerFilters() and finish() among plug-ins.
    virtual int priority() = 0;
    virtual QString name() = 0;
    // Plug-ins that declare the same group share one option namespace.
    virtual QString group() = 0;
    // Called once after loading; false rejects the plug-in.
    virtual bool init(PluginHub_0* hub, int id, int groupId, QString const& path) = 0;
    virtual bool registerFilters() = 0;
    virtual bool registerOptions() = 0;
    virtual bool finish() = 0;
    // The plug-in data object of that name, or null.
    virtual PluginDependency* createDependency(QString const& name) = 0;
    virtual void toolWidgetCreated(QWidget* widget) = 0;
    // Tool form files, relative to the bundle's "ui" folder.
    virtual QStringList toolFiles() = 0;
    virtual QList<QWidget*> toolWidgets() = 0;
};

// The factory every plug-in library exports.
extern "C" Plugin_0* t5plugin();
typedef Plugin_0* (*T5PluginFactory)();
