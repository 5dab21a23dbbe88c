// Installing plug-in archives (".qmzplug": a zip holding one bundle folder)
// into the user's plug-in folder. Every step that writes is confirmed by the
// user first; new plug-ins take effect after a restart.
#include "plugins/PluginManager.h"

#include "core/files/FileUtils.h"
#include "core/state/UserPrompt.h"
#include "plugins/PluginFileData.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("PluginManager", text);
}

// Installing code is never waved through by an earlier "do not ask again".
bool ask(const QString& title, const QString& key, const QString& text, const QString& accept)
{
    UserPrompt::Question question;
    question.title = title;
    question.text = text;
    question.acceptLabel = accept;
    question.warningKey = key;
    question.suppressible = false;
    return UserPrompt::askQuestion(question);
}

} // namespace

void PluginManager::installPlugins(QStringList const& archives)
{
    for (const QString& archive : archives)
        installPlugin(archive);
}

void PluginManager::installPlugin(QString const& archive)
{
    PluginFileData fresh;
    try {
        install(archive, fresh);
    } catch (const QString& reason) {
        qDebug() << "Error installing plugin: " << archive;
        qDebug() << "   " << reason;
        QString text = QStringLiteral("%1\n\n%2\n\n").arg(archive, reason) + tr("Please contact the plugin author");
        if (!fresh.website().isEmpty())
            text += QStringLiteral(" (%1)").arg(fresh.website());
        text += QLatin1Char('.');
        UserPrompt::show(UserPrompt::Information, tr("There was an error installing the plugin:"), text);
    }
}

void PluginManager::readArchiveManifest(QString const& archive, PluginFileData& fresh, QString& bundleName)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        throw tr("Error opening plugin archive: %1").arg(zip.getZipError());
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        const QString fileName = name.section(QLatin1Char('/'), -1);
        if (fileName.compare(QLatin1String(PluginFileData::kManifestName), Qt::CaseInsensitive) != 0)
            continue;
        // The manifest sits directly in one bundle folder: that folder is
        // what gets installed, and only it.
        const QStringList parts = name.split(QLatin1Char('/'));
        const QString folder = parts.size() == 2 ? parts.first() : QString();
        if (folder.isEmpty() || folder == QLatin1String("..") || folder.contains(QLatin1Char('\\'))
            || !folder.endsWith(QLatin1String(".qmplugin"), Qt::CaseInsensitive))
            throw tr("Plugin was not packaged properly as a bundle.");
        QuaZipFile entry(&zip);
        QByteArray bytes;
        if (entry.open(QIODevice::ReadOnly)) {
            bytes = entry.read(PluginFileData::kMaxManifestBytes + 1);
            entry.close();
        }
        QBuffer buffer(&bytes);
        if (bytes.size() > PluginFileData::kMaxManifestBytes || entry.getZipError() != 0 || !fresh.load(&buffer))
            throw tr("Error reading plugin manifest file from archive.");
        bundleName = folder;
        break;
    }
    zip.close();
}

void PluginManager::install(QString const& archive, PluginFileData& fresh)
{
    QString bundleName;
    readArchiveManifest(archive, fresh, bundleName);
    if (fresh.libFile().isEmpty())
        throw tr("The selected plugin is not supported on this platform.");
    if (!m_sdkVersions.contains(fresh.sdkVersion()))
        throw tr("Plugin was packaged with an unsupported SDK: %1. The plugin should be built and packaged with the "
                 "current SDK.")
            .arg(fresh.sdkVersion());

    const QString target = QDir(m_folders.user).absoluteFilePath(bundleName);
    const QFileInfo targetInfo(target);
    bool accepted = false;
    if (targetInfo.exists() || targetInfo.isSymLink()) {
        PluginFileData installed;
        // A link in place of the bundle is never followed: it counts as damaged.
        if (!targetInfo.isSymLink() && installed.loadBundle(target)) {
            if (fresh.isNewerVersionThan(installed)) {
                QString text = tr("Would you like to upgrade the %1 plugin (%2) to version %3?\n\n")
                                   .arg(installed.name(), installed.displayableVersion(), fresh.displayableVersion());
                if (fresh.name().compare(installed.name(), Qt::CaseInsensitive) != 0)
                    text += tr("Name:\t%1\n").arg(fresh.name());
                if (!fresh.author().isEmpty())
                    text += tr("Author:\t%1\n").arg(fresh.author());
                if (!fresh.website().isEmpty())
                    text += tr("Website:\t%1\n").arg(fresh.website());
                text += tr("Version:\t%1\n").arg(fresh.displayableVersion());
                accepted = ask(tr("Upgrade existing plugin: %1?").arg(installed.name()),
                               QStringLiteral("plugin.install.upgrade"), text, tr("Upgrade"));
            } else {
                const QString text =
                    tr("The same or newer version (%1) of this plugin is already installed. ")
                        .arg(installed.displayableVersion())
                    + tr("Do you want to replace the current version with this one (%1)?\n\n")
                          .arg(fresh.displayableVersion())
                    + fresh.dialogInfoString();
                accepted = ask(tr("Replace existing plugin: %1?").arg(installed.name()),
                               QStringLiteral("plugin.install.replace"), text, tr("Replace"));
            }
            if (accepted) {
                try {
                    installed.deleteFiles();
                } catch (const QString& reason) {
                    throw tr("Unable to uninstall existing plugin: %1\n\t%2").arg(bundleName, reason);
                }
            }
        } else {
            const QString text =
                tr("There appears to be an existing plugin that is damaged. Do you want to replace it?\n\n")
                + tr("All existing files will be deleted in %1\n\n.").arg(targetInfo.absoluteFilePath())
                + fresh.dialogInfoString();
            accepted = ask(tr("Replace damaged plugin: %1?").arg(bundleName),
                           QStringLiteral("plugin.install.replaceDamaged"), text, tr("Replace"));
            if (accepted) {
                const bool removed = targetInfo.isSymLink() ? QFile::remove(target) : tarvel::rmdir(target);
                if (!removed)
                    throw tr("Unabled to remove all files in %1").arg(targetInfo.absoluteFilePath());
            }
        }
    } else {
        accepted = ask(tr("Install plugin: %1?").arg(fresh.name()), QStringLiteral("plugin.install.install"),
                       fresh.dialogInfoString(), tr("Install"));
    }
    if (!accepted)
        return;

    QuaZipUtil::Limits limits = m_hooks.unzipLimits;
    limits.onlyUnder = bundleName + QLatin1Char('/');
    if (!QuaZipUtil::unzip(QFileInfo(archive), m_folders.user, limits))
        throw tr("Unable to extract plugin files to %1").arg(targetInfo.absoluteFilePath());

    UserPrompt::Question success;
    success.title = tr("Plugin Successfully Installed");
    success.text = tr("Plugin \"%1\" was successfully installed.\n\n").arg(fresh.name())
                   + tr("Restart the application to apply the plugin changes. Restart now?");
    success.acceptLabel = tr("Restart Later");
    success.cancelLabel = tr("Restart Now");
    success.warningKey = QStringLiteral("plugin.install.success");
    success.suppressible = false;
    // Without anyone to ask (headless) nothing restarts.
    if (!UserPrompt::installed() || UserPrompt::askQuestion(success))
        return;
    if (m_hooks.restart)
        m_hooks.restart();
}
