#include "ui/tools/CustomWidgetFactory.h"

#include "ui/widgets/CColorWell.h"
#include "ui/tools/CurvesWidget.h"
#include "ui/tools/HistogramWidget.h"
#include "ui/tools/SettingsWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QWidget>

namespace {

struct FactoryRegistry
{
    QMutex lock;
    QHash<QString, CustomWidgetFactory::Maker> makers;
};

// The tools panel's own classes are there before anyone asks, so a form
// loaded before any other area registered still gets them.
FactoryRegistry& factoryRegistry()
{
    static FactoryRegistry* registry = [] {
        auto* made = new FactoryRegistry;
        made->makers.insert(QStringLiteral("HistogramWidget"),
                            [](QWidget* parent) { return new HistogramWidget(parent, nullptr, Qt::WindowFlags()); });
        made->makers.insert(QStringLiteral("SettingsWidget"),
                            [](QWidget* parent) { return new SettingsWidget(parent); });
        made->makers.insert(QStringLiteral("CurvesWidget"),
                            [](QWidget* parent) { return new CurvesWidget(parent, nullptr, Qt::WindowFlags()); });
        made->makers.insert(QStringLiteral("ButtonWidget"),
                            [](QWidget* parent) { return new ButtonWidget(parent, nullptr, Qt::WindowFlags()); });
        made->makers.insert(QStringLiteral("logCurvesWidget"),
                            [](QWidget* parent) { return new logCurvesWidget(parent, nullptr, Qt::WindowFlags()); });
        // Forms call the colour well by its older name.
        made->makers.insert(QStringLiteral("ColorButton"), [](QWidget* parent) { return new CColorWell(parent); });
        return made;
    }();
    return *registry;
}

} // namespace

CustomWidgetFactory::CustomWidgetFactory(QObject* parent) : QUiLoader(parent) {}

QWidget* CustomWidgetFactory::loadForm(QIODevice* device, const QDir& workingDirectory, QWidget* parent)
{
    static QPointer<CustomWidgetFactory> shared;
    static bool sharedBusy = false;
    if (sharedBusy) {
        CustomWidgetFactory own;
        own.setWorkingDirectory(workingDirectory);
        return own.load(device, parent);
    }
    if (!shared)
        shared = new CustomWidgetFactory(QCoreApplication::instance());
    struct BusyWhileLoading
    {
        BusyWhileLoading() { sharedBusy = true; }
        ~BusyWhileLoading() { sharedBusy = false; }
    } busy;
    shared->setWorkingDirectory(workingDirectory);
    return shared->load(device, parent);
}

void CustomWidgetFactory::registerClass(const QString& className, Maker maker)
{
    FactoryRegistry& registry = factoryRegistry();
    QMutexLocker locker(&registry.lock);
    if (maker)
        registry.makers.insert(className, std::move(maker));
    else
        registry.makers.remove(className);
}

bool CustomWidgetFactory::isRegistered(const QString& className)
{
    FactoryRegistry& registry = factoryRegistry();
    QMutexLocker locker(&registry.lock);
    return registry.makers.contains(className);
}

QWidget* CustomWidgetFactory::createWidget(const QString& className, QWidget* parent, const QString& name)
{
    Maker maker;
    {
        FactoryRegistry& registry = factoryRegistry();
        QMutexLocker locker(&registry.lock);
        maker = registry.makers.value(className);
    }
    if (maker) {
        if (QWidget* made = maker(parent)) {
            made->setObjectName(name);
            return made;
        }
    }
    return QUiLoader::createWidget(className, parent, name);
}
