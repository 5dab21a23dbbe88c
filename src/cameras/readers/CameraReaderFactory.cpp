#include "cameras/readers/CameraReaderFactory.h"

#include "cameras/base/CameraReader.h"
#include "cameras/readers/DngReader.h"
#include "cameras/readers/JpegReader.h"
#include "cameras/readers/TiffReader.h"
#include "core/files/CameraExtensionHook.h"

#include <QCoreApplication>
#include <QDebug>

#include <mutex>

CameraReaderFactory* CameraReaderFactory::s_list = nullptr;
CameraReaderFactory* TiffReaders_factory = nullptr;
CameraReaderFactory* JpegReaders_factory = nullptr;

CameraReaderFactory::CameraReaderFactory(Position position)
    : m_position(position)
{
    // The list runs from the highest position down; among equal positions
    // the newest entry comes first.
    CameraReaderFactory** link = &s_list;
    while (*link && (*link)->m_position > position)
        link = &(*link)->m_next;
    m_next = *link;
    *link = this;
}

CameraReaderFactory::~CameraReaderFactory() = default;

namespace {

// The text from the last "." on, upper-cased; empty without a dot.
QString upperExtension(const BString& path)
{
    const QString text = path.toQString();
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    return path.mid(dot).upper().toQString();
}

bool isMakerType(CameraReaderFactory* entry)
{
    return !entry->maker().isEmpty();
}

} // namespace

CameraReader* CameraReaderFactory::createCameraReader(const BString& path)
{
    if (!path.toQString().contains(QLatin1Char('.'))) {
        qDebug().noquote() << "CameraReaderFactory: name has no extension" << path.toQString();
        return nullptr;
    }
    if (!s_list) {
        qDebug() << "CameraReaderFactory: No registered document types.";
        return nullptr;
    }
    const BString extension(upperExtension(path));
    const BString none;

    for (CameraReaderFactory* entry = s_list; entry; entry = entry->m_next) {
        if (!isMakerType(entry))
            continue;
        if (entry->handlesExtension(extension) && entry->handlesFile(path, none, none)) {
            if (CameraReader* reader = entry->factory(path))
                return reader;
        }
    }
    for (CameraReaderFactory* entry = s_list; entry; entry = entry->m_next) {
        if (isMakerType(entry))
            continue;
        if (entry->handlesFile(path, none, none) && entry->handlesExtension(extension)) {
            if (CameraReader* reader = entry->factory(path))
                return reader;
        }
    }
    return nullptr;
}

CameraReader* CameraReaderFactory::createCameraReaderFromQualName(const BString& qualName)
{
    if (!s_list) {
        qDebug() << "CameraReaderFactory: No registered reader types.";
        return nullptr;
    }
    const QString name = qualName.toQString();
    for (CameraReaderFactory* entry = s_list; entry; entry = entry->m_next) {
        if (entry->qualName().toQString() == name)
            return entry->factory(qualName);
    }
    return nullptr;
}

bool CameraReaderFactory::supportedExtension(const BString& path)
{
    const QString extension = upperExtension(path);
    if (extension.isEmpty() || !s_list)
        return false;
    auto matches = [&extension](CameraReaderFactory* entry) {
        return entry->extension().upper().toQString() == extension
            || entry->extension1().upper().toQString() == extension;
    };
    for (const bool makerPass : {true, false}) {
        for (CameraReaderFactory* entry = s_list; entry; entry = entry->m_next) {
            if (isMakerType(entry) == makerPass && matches(entry))
                return true;
        }
    }
    return false;
}

void CameraReaderFactory::buildFileFilterList(QStringList& list)
{
    for (const bool makerPass : {true, false}) {
        for (CameraReaderFactory* entry = s_list; entry; entry = entry->m_next) {
            if (isMakerType(entry) == makerPass && !entry->fileFilter().isEmpty())
                list << entry->fileFilter().toQString();
        }
    }

    QString summary = QCoreApplication::translate("QObject", "All supported image types ( ");
    auto usable = [](const QString& extension) { return !extension.isEmpty() && extension != QLatin1String("NONE"); };
    for (CameraReaderFactory* entry = s_list; entry; entry = entry->m_next) {
        const QString first = entry->extension().toQString();
        if (!usable(first))
            continue;
        for (const QString& extension : {first, entry->extension1().toQString()}) {
            // Case-sensitive on purpose: once ".TIF" is listed (both cases),
            // a later ".tif" is found and skipped, a later ".tiff" is not.
            if (!usable(extension) || summary.contains(extension))
                continue;
            summary += QLatin1Char('*') + extension.toUpper() + QLatin1String(" *") + extension.toLower()
                + QLatin1Char(' ');
        }
    }
    summary += QLatin1Char(')');
    list << summary;
}

void registerCameraReaders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Each reader type adds its factory at its Position. Factories live
        // for the whole run. (A registration object per reader module would be
        // dropped by the linker from the static library.)
        DngReader_factory = new CameraReaderFactoryInstance<DngReader>(CameraReaderFactory::DngReaderPosition);
        TiffReaders_factory = new CameraReaderFactoryInstance<TiffReader>(CameraReaderFactory::TiffReaderPosition);
        JpegReaders_factory = new CameraReaderFactoryInstance<JpegReader>(CameraReaderFactory::JpegReaderPosition);
        registerMakerReaders();
        CameraExtensionHook::install(
            [](const QString& fileName) { return CameraReaderFactory::supportedExtension(BString(fileName)); });
    });
}
