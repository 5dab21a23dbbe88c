#include "FormFiles.h"

#include <QDir>
#include <QFile>

namespace toolstest {

QString formChild(const QString& className, const QString& name, const QString& properties)
{
    return QStringLiteral("<widget class=\"%1\" name=\"%2\">%3</widget>\n").arg(className, name, properties);
}

QString formConnection(const QString& sender, const QString& signal, const QString& slot, const QString& receiver)
{
    return QStringLiteral("<connection><sender>%1</sender><signal>%2</signal><receiver>%3</receiver>"
                          "<slot>%4</slot></connection>\n")
        .arg(sender, signal, receiver, slot);
}

QString formProperty(const QString& name, const QString& typeTag, const QString& value)
{
    return QStringLiteral("<property name=\"%1\"><%2>%3</%2></property>").arg(name, typeTag, value);
}

QString writeForm(const QString& folder, const QString& fileName, const FormText& form)
{
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    const QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n<class>%1</class>\n"
                       "<widget class=\"%2\" name=\"%1\">\n%3\n%4</widget>\n"
                       "<customwidgets>%5</customwidgets>\n<connections>\n%6</connections>\n</ui>\n")
            .arg(form.rootName, form.rootClass, formProperty(QStringLiteral("windowTitle"), QStringLiteral("string"), form.title),
                 form.children, form.custom, form.connections);
    file.write(text.toUtf8());
    return path;
}

} // namespace toolstest
