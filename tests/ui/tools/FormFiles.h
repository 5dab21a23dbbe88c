// Small form files written by the tests: a root widget of a class, its
// children as form-file XML, the connections and custom-widget entries.
#pragma once

#include <QString>

namespace toolstest {

struct FormText
{
    QString rootClass = QStringLiteral("SettingsWidget");
    QString rootName = QStringLiteral("TestTool");
    QString title = QStringLiteral("Test Tool");
    QString children;    // <widget> elements
    QString connections; // <connection> elements
    QString custom;      // <customwidget> elements
};

// One child widget: class, name, its property elements.
QString formChild(const QString& className, const QString& name, const QString& properties = QString());
// A connection from a child's signal to the root widget's slot.
QString formConnection(const QString& sender, const QString& signal, const QString& slot,
                       const QString& receiver = QStringLiteral("TestTool"));
QString formProperty(const QString& name, const QString& typeTag, const QString& value);

// Writes the form into the folder under the file name; its path.
QString writeForm(const QString& folder, const QString& fileName, const FormText& form);

} // namespace toolstest
