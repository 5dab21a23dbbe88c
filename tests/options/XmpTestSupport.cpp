#include "XmpTestSupport.h"

#include "options/OptionList.h"
#include "options/XmpNamespaces.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace xmptest {

QString stringValue(const BaseOptionList& list, int id)
{
    bool ok = false;
    return list.getString(id, 0, ok).toQString();
}

void initXmp()
{
    ASSERT_TRUE(Meta::Initialize());
    Meta scratch;
    ASSERT_TRUE(registerXMP(scratch));
}

Meta packet(const QString& body)
{
    const QString text = QStringLiteral(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\""
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
        " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
        " xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\""
        " xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\""
        " xmlns:exif=\"http://ns.adobe.com/exif/1.0/\""
        " xmlns:lr=\"http://ns.adobe.com/lightroom/1.0/\">%1"
        "</rdf:Description></rdf:RDF></x:xmpmeta>")
                             .arg(body);
    const QByteArray bytes = text.toUtf8();
    return Meta(bytes.constData(), XMP_StringLen(bytes.size()));
}

QString property(const Meta& meta, const char* ns, const char* path)
{
    XQString value;
    XMP_OptionBits options = 0;
    if (!meta.GetProperty(ns, path, &value, &options))
        return QStringLiteral("<absent>");
    return value;
}

QStringList arrayItems(const Meta& meta, const char* ns, const char* array)
{
    QStringList items;
    if (!meta.DoesPropertyExist(ns, array))
        return items;
    const XMP_Index count = meta.CountArrayItems(ns, array);
    for (XMP_Index index = 1; index <= count; ++index) {
        XQString item;
        XMP_OptionBits options = 0;
        meta.GetArrayItem(ns, array, index, &item, &options);
        items.append(item);
    }
    return items;
}

QByteArray serialize(const Meta& meta)
{
    XQString text;
    meta.SerializeToBuffer(&text, kXMP_OmitPacketWrapper);
    return text.toUtf8();
}

FactoryTables::FactoryTables()
    : m_savedDefaults(OptionList::s_table), m_savedZeros(OptionList::s_ZeroTable)
{
    OptionList::s_table = nullptr;
    OptionList::s_ZeroTable = nullptr;
    OptionList::buildFactoryDefaults(true);
}

FactoryTables::~FactoryTables()
{
    delete OptionList::s_table;
    delete OptionList::s_ZeroTable;
    OptionList::s_table = m_savedDefaults;
    OptionList::s_ZeroTable = m_savedZeros;
}

GermanLabels::GermanLabels()
{
    QCoreApplication::installTranslator(this);
}

GermanLabels::~GermanLabels()
{
    QCoreApplication::removeTranslator(this);
}

QString GermanLabels::translate(const char* context, const char* sourceText, const char*, int) const
{
    static const QMap<QString, QString> german = {{"Red", "Rot"},     {"Yellow", "Gelb"},
                                                  {"Green", "Grün"},  {"Blue", "Blau"},
                                                  {"Purple", "Lila"}};
    if (QLatin1String(context) != QLatin1String("QObject"))
        return QString();
    return german.value(QString::fromUtf8(sourceText));
}

QJsonObject exiftoolRead(const QByteArray& packet, const QStringList& extraArguments)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("packet.xmp"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(packet) != packet.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return {};
    }
    file.close();
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   QStringList{"-j", "-G1", "-struct"} + extraArguments + QStringList{path});
    if (!exiftool.waitForFinished(60000) || exiftool.exitCode() != 0) {
        ADD_FAILURE() << "exiftool did not run: " << exiftool.errorString().toStdString()
                      << exiftool.readAllStandardError().toStdString();
        return {};
    }
    const QJsonDocument json = QJsonDocument::fromJson(exiftool.readAllStandardOutput());
    return json.array().first().toObject();
}

} // namespace xmptest
