// The form loader of the tool forms. A form file names the class of each of
// its widgets; the standard loader knows only Qt's own classes, so this one
// first looks the name up in a registry of the program's widget classes and
// leaves every other name to the standard loader. The tools panel's widgets
// are registered here; other areas register theirs (keyword, preset,
// metadata panels) before the first form loads.
#pragma once

#include <QString>
#include <QUiLoader>

#include <functional>

class QDir;
class QIODevice;
class QWidget;

class CustomWidgetFactory : public QUiLoader
{
    Q_OBJECT

public:
    using Maker = std::function<QWidget*(QWidget* parent)>;

    explicit CustomWidgetFactory(QObject* parent = nullptr);

    // Loads a form with the GUI thread's shared factory, kept by the
    // application: a new loader searches the plug-in folders for designer
    // widgets, and a panel loads many forms. A load started inside another
    // (a registered widget that loads a form of its own) gets a factory of
    // its own, as one loader holds the state of one load.
    static QWidget* loadForm(QIODevice* device, const QDir& workingDirectory, QWidget* parent);

    // Makes widgets of the class name (exact, case-sensitive) from now on;
    // a later registration of the same name replaces the earlier one, and
    // an empty maker takes the name back.
    static void registerClass(const QString& className, Maker maker);
    static bool isRegistered(const QString& className);

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr, const QString& name = QString()) override;
};
