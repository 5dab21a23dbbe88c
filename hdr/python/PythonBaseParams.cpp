#include "python/PythonBaseParams.h"

#include "app/HDRApplication.h"
#include "python/PresetGenerator.h"
#include "python/PythonParameterValue.h"
#include "python/PythonScriptMethod.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include <sstream>

PythonBaseParams::PythonBaseParams()
    : m_presetFunction(QStringLiteral("Preset_Base"))
{
    m_userFolder = userPresetFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    m_librariesFolder = QCoreApplication::applicationDirPath() + QDir::separator() + QStringLiteral("Python Libraries");
    m_defaultFolder = HDRApplication::supportPath(QStringLiteral("./Presets"));
}

PythonBaseParams::~PythonBaseParams() = default;

namespace {

QString pythonUserDataFolder(const QString& documents, const QString& leaf)
{
    const QString folder = QDir::cleanPath(documents + QStringLiteral("/Moxlet/ZandrelHDR/1.0/") + leaf);
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return QDir::toNativeSeparators(folder);
    return documents;
}

} // namespace

QString PythonBaseParams::userPresetFolder(const QString& documents)
{
    return pythonUserDataFolder(documents, QStringLiteral("Presets"));
}

QString PythonBaseParams::userBrushFolder(const QString& documents)
{
    return pythonUserDataFolder(documents, QStringLiteral("Brushes"));
}

PythonParameterRepository* PythonBaseParams::getParameterRepositoty()
{
    assignOptDataToParam();
    return m_pParams;
}

QList<QFileInfo> PythonBaseParams::FilterFiles(const QString& folder) const
{
    QDir dir(folder.isEmpty() ? m_userFolder : folder);
    dir.setNameFilters(QStringList() << QStringLiteral("*.KdmScript"));
    QList<QFileInfo> result;
    for (const QFileInfo& entry : dir.entryInfoList()) {
        if (entry.completeBaseName().startsWith(m_presetFunction, Qt::CaseSensitive))
            result.append(entry);
    }
    return result;
}

QString PythonBaseParams::presetName(const QFileInfo& file) const
{
    const QString prefix = m_presetFunction + QLatin1Char('_');
    const QString base = file.completeBaseName();
    return base.startsWith(prefix) ? base.mid(prefix.size()) : QString();
}

QString PythonBaseParams::makeDefaultPath(const QString& name) const
{
    return m_defaultFolder + QDir::separator() + m_presetFunction + QLatin1Char('_') + name
        + QStringLiteral(".KdmScript");
}

QString PythonBaseParams::makeAbsolutePath(const QString& name) const
{
    return m_userFolder + QDir::separator() + m_presetFunction + QLatin1Char('_') + name
        + QStringLiteral(".KdmScript");
}

bool PythonBaseParams::isPresetName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 || c.unicode() == 127)
            return false;
    }
    return true;
}

QString PythonBaseParams::targetPath(const QString& path) const
{
    if (!QFileInfo(path).isRelative())
        return path;
    return isPresetName(path) ? makeAbsolutePath(path) : QString();
}

bool PythonBaseParams::saveParamsToFile(const QString& path, const QStringList& properties)
{
    const QString target = targetPath(path);
    if (target.isEmpty()) {
        qWarning().noquote() << "PythonBaseParams::saveParamsToFile: not a preset name:" << path;
        return false;
    }
    PresetGenerator generator(m_presetFunction.toStdWString(), L"    ", L"\n");
    generator.property(L"Author", properties.value(0).toStdWString());
    generator.property(L"Copyright", properties.value(1).toStdWString());
    generator.property(L"Description", properties.value(2).toStdWString());
    generator.property(L"Host", L"Zandrel HDR");
    generator.property(L"Host Version", L"17.00");

    assignOptDataToParam();
    std::wstringbuf text;
    if (!m_pParams || !generator.generatePresetScript(m_pParams, &text)) {
        qWarning().noquote() << "PythonBaseParams::saveParamsToFile: the preset text is incomplete:" << target;
        return false;
    }
    // UTF-8 whatever the locale; the old file stays until the new one is whole.
    const QByteArray bytes = QString::fromStdWString(text.str()).toUtf8();
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning().noquote() << "PythonBaseParams::saveParamsToFile:" << target << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool PythonBaseParams::loadParamsFromFile(const QString& path)
{
    m_loadError.clear();
    const QString target = targetPath(path);
    if (target.isEmpty()) {
        m_loadError = path + QStringLiteral(":0: not a preset name");
        qWarning().noquote() << "PythonBaseParams::loadParamsFromFile: not a preset name:" << path;
        return false;
    }
    // Nothing of the file runs, so the module its import names needs no
    // application object: the interpreter is all the check needs.
    if (!PythonExtensionModule::ensureInterpreter())
        return false;
    initPythonParameter();
    bool loaded = false;
    {
        const std::wstring script = target.toStdWString();
        const std::wstring function = m_presetFunction.toStdWString();
        PythonPresetMethod method(script.c_str(), function.c_str(), m_pParams);
        // A file is taken only when the syntax tree of the bytes read shows
        // it is values only, and its values are read from that tree: nothing
        // of it runs.
        method.setValuesOnly(m_presetFunction);
        loaded = m_pParams && method.execute();
        m_loadError = method.loadError();
    }
    if (loaded)
        assignParamToOptData();
    return loaded;
}
