#include "library/base/ImportSettings.h"

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "core/scribe/XMPHelper.h"
#include "options/StandardMetadata.h"
#include "options/XmpNamespaces.h"

#include <QDebug>
#include <QVariant>

namespace {

QStringList splitImportList(const QString& text)
{
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void prepareImportHelper(XMPHelper& helper)
{
    registerXMP(helper);
    helper.m_namespace = kXmpNsTqxp;
}

} // namespace

ImportSettings& ImportSettings::operator=(const ImportSettings& other)
{
    if (this == &other)
        return *this;
    MoveCopy = other.MoveCopy;
    ImportPath = other.ImportPath;
    LibraryLoc = other.LibraryLoc;
    LibraryID = other.LibraryID;
    LibraryUuid = other.LibraryUuid;
    Organize = other.Organize;
    FolderTemplate = other.FolderTemplate;
    Recurse = other.Recurse;
    RenameOn = other.RenameOn;
    FileTemplate = other.FileTemplate;
    KeywordList = trimKeywordList(other.KeywordList);
    FolderFilter = other.FolderFilter;
    JobName = other.JobName;
    QueueType = other.QueueType;
    QueueName = other.QueueName;
    PresetList = other.PresetList;
    QueueOnlyNewFiles = other.QueueOnlyNewFiles;
    return *this;
}

bool ImportSettings::operator==(const ImportSettings& other) const
{
    return MoveCopy == other.MoveCopy && ImportPath == other.ImportPath && LibraryLoc == other.LibraryLoc
        && LibraryID == other.LibraryID && LibraryUuid == other.LibraryUuid && Organize == other.Organize
        && FolderTemplate == other.FolderTemplate && Recurse == other.Recurse && RenameOn == other.RenameOn
        && FileTemplate == other.FileTemplate && KeywordList == other.KeywordList
        && FolderFilter == other.FolderFilter && JobName == other.JobName && QueueType == other.QueueType
        && QueueName == other.QueueName && PresetList == other.PresetList
        && QueueOnlyNewFiles == other.QueueOnlyNewFiles;
}

void ImportSettings::exportXMP(XMPHelper& helper) const
{
    helper.write(QStringLiteral("MoveCopy"), MoveCopy);
    helper.write(QStringLiteral("LibraryLoc"), LibraryLoc);
    helper.write(QStringLiteral("LibraryID"), QVariant::fromValue(qulonglong(LibraryID)));
    helper.write(QStringLiteral("LibraryUuid"), LibraryUuid);
    helper.write(QStringLiteral("Organize"), Organize);
    helper.write(QStringLiteral("FolderTemplate"), FolderTemplate);
    helper.write(QStringLiteral("Recurse"), Recurse);
    helper.write(QStringLiteral("RenameOn"), RenameOn);
    helper.write(QStringLiteral("FileTemplate"), FileTemplate);
    helper.write(QStringLiteral("ImportPath"), ImportPath);
    helper.write(QStringLiteral("KeywordList"), trimKeywordList(KeywordList));
    helper.write(QStringLiteral("FolderFilter"), FolderFilter.join(QLatin1Char(',')));
    helper.write(QStringLiteral("QueueName"), QueueName);
    helper.write(QStringLiteral("QueueType"), QueueType);
    helper.write(QStringLiteral("QueueOnlyNewFiles"), QueueOnlyNewFiles);
    helper.write(QStringLiteral("JobName"), JobName);
    helper.write(QStringLiteral("PresetList"), PresetList.join(QLatin1Char(',')));
}

bool ImportSettings::importXMP(XMPHelper& helper)
{
    int number = 0;
    unsigned long long id = 0;
    QString text;
    if (!helper.read(QStringLiteral("MoveCopy"), number))
        return false;
    MoveCopy = number;
    if (!helper.read(QStringLiteral("LibraryLoc"), LibraryLoc))
        return false;
    if (!helper.read(QStringLiteral("LibraryID"), id))
        return false;
    LibraryID = id;
    if (!helper.read(QStringLiteral("LibraryUuid"), LibraryUuid))
        return false;
    if (!helper.read(QStringLiteral("Organize"), number))
        return false;
    Organize = number;
    if (!helper.read(QStringLiteral("FolderTemplate"), FolderTemplate) || !helper.read(QStringLiteral("Recurse"), Recurse)
        || !helper.read(QStringLiteral("RenameOn"), RenameOn)
        || !helper.read(QStringLiteral("FileTemplate"), FileTemplate)
        || !helper.read(QStringLiteral("ImportPath"), ImportPath))
        return false;
    if (!helper.read(QStringLiteral("KeywordList"), text))
        return false;
    KeywordList = trimKeywordList(text);
    if (!helper.read(QStringLiteral("FolderFilter"), text))
        return false;
    FolderFilter = splitImportList(text);
    if (!helper.read(QStringLiteral("QueueOnlyNewFiles"), QueueOnlyNewFiles)
        || !helper.read(QStringLiteral("QueueName"), QueueName))
        return false;
    if (!helper.read(QStringLiteral("QueueType"), number) || number < 0 || number > 3)
        return false;
    QueueType = number;
    if (!helper.read(QStringLiteral("JobName"), JobName))
        return false;
    if (!helper.read(QStringLiteral("PresetList"), text))
        return false;
    PresetList = splitImportList(text);
    return true;
}

QString ImportSettings::toString() const
{
    XMPHelper helper;
    prepareImportHelper(helper);
    exportXMP(helper);
    XQString packet;
    helper.SerializeToBuffer(&packet, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat);
    return packet;
}

void ImportSettings::fromString(const QString& text)
{
    try {
        XMPHelper helper;
        prepareImportHelper(helper);
        const QByteArray bytes = text.toUtf8();
        helper.ParseFromBuffer(bytes.constData(), XMP_StringLen(bytes.size()));
        importXMP(helper);
    } catch (const XMP_Error& error) {
        qDebug().noquote() << "ImportSettings::fromString() XMP Error " << error.GetID() << ","
                           << error.GetErrMsg();
    }
}
