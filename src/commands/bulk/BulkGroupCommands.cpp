#include "commands/bulk/BulkGroupCommands.h"

#include "commands/undo/CatalogGate.h"

#include "catalog/engine/BSqlQuery.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "core/base/BError.h"
#include "core/state/Globals.h"
#include "lens/LensDB.h"
#include "library/versions/DefaultSettingsFiles.h"
#include "library/versions/VersionAllocator.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "tasks/memory/MemoryManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QPair>

#include <functional>
#include <memory>

namespace {

const QString kGroupNoCoefficients = QStringLiteral("no coeff");

// Stored option texts end at a NUL, so no maker, model or lens holds one:
// joined with it, ("EOS 5", "0D x") and ("EOS 50", "D x") stay two keys.
const QChar kGroupKeySeparator = QChar(0);

void groupFlush(QList<DbID>& versions)
{
    // The allocator takes the settings tables' write lock around each write.
    auto* allocator =
        dynamic_cast<VersionAllocator*>(MemoryManager::instance()->getAllocatorByName(QStringLiteral("Version")));
    if (allocator && !allocator->writeSettings(true, versions))
        qWarning() << "BulkGroupCommand: unsaved settings could not be written; those versions' groups refuse the "
                      "change";
}

SettingsLayer* groupBaseLayer(Settings& settings)
{
    return settings.layerByID(Settings::kBaseLayerId);
}

// The defaults and reset commands: one group per file name, in name order.
void groupByFiles(const QMap<DbID, BString>& names, const char* loadFailure,
                  const std::function<QString(const QString&)>& historyText,
                  const std::function<void(QList<DbID>&, Settings*, const QString&)>& makeGroup)
{
    QMap<QString, QList<DbID>> groups;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (!it.value().isEmpty())
            groups[it.value().toQString()].append(it.key());
    }
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        QString name = it.key();
        auto settings = std::make_unique<Settings>(false);
        if (defaultsExists(BString(name))) {
            if (loadDefaults(settings.get(), BString(name)) != 0) {
                qDebug().noquote() << QString::fromLatin1(loadFailure) + QStringLiteral(" \"%1\"").arg(name);
                continue;
            }
        } else {
            name = QStringLiteral("Factory Defaults");
        }
        // A file without settings in it, or none: the built-in defaults.
        if (!groupBaseLayer(*settings)) {
            settings = std::make_unique<Settings>(true);
            settings->mergeWithDefaults();
        }
        groupBaseLayer(*settings)->options->setBool(QStringLiteral("hasSettings"), 0, false);
        settings->fullRefresh = true;
        makeGroup(it.value(), settings.release(), historyText(name));
    }
}

QString groupTr(const char* text)
{
    return QCoreApplication::translate("BulkGroupCommand", text);
}

} // namespace

BulkGroupCommand::~BulkGroupCommand()
{
    for (BulkSettingsChangedCmd* member : qAsConst(m_members))
        delete member;
}

bool BulkGroupCommand::catalogsFree(const QList<DbID>& versions)
{
    m_refused = !catalogGate::free(catalogGate::catalogsOf(versions));
    return !m_refused;
}

bool BulkGroupCommand::redo()
{
    if (m_refused)
        return false;
    bool ok = true;
    for (BulkSettingsChangedCmd* member : qAsConst(m_members))
        ok = member->redo() && ok;
    return ok;
}

bool BulkGroupCommand::undo()
{
    bool ok = true;
    for (int i = m_members.size() - 1; i >= 0; --i)
        ok = m_members.at(i)->undo() && ok;
    return ok;
}

void BulkGroupCommand::makeGroup(QList<DbID>& versions, Settings* settings, const QString& text)
{
    const std::unique_ptr<Settings> owned(settings);
    auto member = std::make_unique<BulkSettingsChangedCmd>(versions, owned.get(), text, QString());
    // Nothing committed: its first redo would fail and make the stack refuse
    // the groups that were applied.
    if (!member->applied()) {
        qWarning().noquote() << "BulkGroupCommand: a group of" << versions.size() << "versions changed nothing:"
                             << text;
        return;
    }
    m_members.append(member.release());
}

SetToDefaultsCommand::SetToDefaultsCommand(QList<DbID>& versions)
{
    if (!catalogsFree(versions))
        return;
    QMap<DbID, BString> names;
    if (!defaultsNames(versions, names)) {
        qDebug() << "Error in SetToDefaultsCommand constructor";
        qDebug() << "Couldn't get the names of the defaults";
        return;
    }
    groupByFiles(
        names, "Couldn't load defaults",
        [](const QString& name) { return groupTr("Apply default: ") + name; },
        [this](QList<DbID>& group, Settings* settings, const QString& text) { makeGroup(group, settings, text); });
}

ReSetAllSettingsCommand::ReSetAllSettingsCommand(QList<DbID>& versions)
{
    if (!catalogsFree(versions))
        return;
    QMap<DbID, BString> names;
    if (!ResetAllSettingsNames(versions, names)) {
        qDebug() << "Error in ReSetAllSettingsCommand constructor";
        qDebug() << "Couldn't get the names of the reset-all defaults";
        return;
    }
    groupByFiles(
        names, "Couldn't load Reset-all-settings", [](const QString&) { return groupTr("Reset all adjustments"); },
        [this](QList<DbID>& group, Settings* settings, const QString& text) { makeGroup(group, settings, text); });
}

PasteLensCommand::PasteLensCommand(QList<DbID>& versions, Settings* pasted)
{
    SettingsLayer* pastedBase = pasted ? pasted->layerByID(Settings::kBaseLayerId) : nullptr;
    if (versions.isEmpty() || !pasted) {
        qDebug() << "PasteLensCommand invoked with bad parameters";
        return;
    }
    if (!catalogsFree(versions))
        return;
    groupFlush(versions);

    struct LensKey
    {
        Coefficients_tag coefficients;
        QList<DbID> versions;
    };
    QMap<QString, LensKey> groups;
    try {
        const OptionList* options = pastedBase ? pastedBase->options : nullptr;
        const auto pastedText = [options](const char* name, bool& held) {
            held = options && options->contains(QString::fromLatin1(name), 0);
            return held ? options->getString(QString::fromLatin1(name)).toQString() : QString();
        };
        bool hasMake = false;
        bool hasModel = false;
        bool hasLens = false;
        const QString pastedMake = pastedText("profilemake", hasMake);
        const QString pastedModel = pastedText("profilemodel", hasModel);
        const QString pastedLens = pastedText("profilelens", hasLens);
        const bool hasFocal = options && options->contains(QStringLiteral("warpfocal"), 0);
        const float pastedFocal = hasFocal ? float(options->getDouble(QStringLiteral("warpfocal"))) : 0.0f;

        for (const DbID& version : qAsConst(versions)) {
            BSqlQuery query(version.catalog(), false);
            query.prepare(QStringLiteral("SELECT settingID FROM Version WHERE id = ? AND remove = 0"));
            query.addBindValue(qint64(version.row()));
            if (!query.exec()) {
                qDebug().noquote() << query.lastQuery() << query.lastError().text();
                groups.clear();
                break;
            }
            if (!query.next() || query.value(0).isNull() || query.value(0).toLongLong() == -1)
                continue;
            const qint64 settingsId = query.value(0).toLongLong();
            query.finish();
            QMap<QString, QString> own;
            bool failed = false;
            for (const char* name : {"profilemodel", "profilemake", "profilelens", "warpfocal"}) {
                query.prepare(QStringLiteral("SELECT value FROM NewSettings WHERE settingsID = ? AND name = ?"));
                query.addBindValue(settingsId);
                query.addBindValue(QString::fromLatin1(name));
                if (!query.exec()) {
                    qDebug().noquote() << query.lastQuery() << query.lastError().text();
                    failed = true;
                    break;
                }
                own.insert(QString::fromLatin1(name), query.next() ? query.value(0).toString() : QString());
                query.finish();
            }
            if (failed) {
                groups.clear();
                break;
            }
            QString make = own.value(QStringLiteral("profilemake"));
            QString model = own.value(QStringLiteral("profilemodel"));
            QString lens = own.value(QStringLiteral("profilelens"));
            float focal = own.value(QStringLiteral("warpfocal")).toFloat();
            if (hasMake && pastedMake != make)
                make = pastedMake;
            if (hasModel && pastedModel != model)
                model = pastedModel;
            if (hasLens && pastedLens != lens)
                lens = pastedLens;
            if (hasFocal && pastedFocal != focal)
                focal = pastedFocal;

            QString key = kGroupNoCoefficients;
            if (!make.isEmpty() && !model.isEmpty() && !lens.isEmpty() && focal != 0.0f) {
                key = make + kGroupKeySeparator + model + kGroupKeySeparator + lens + kGroupKeySeparator
                    + QString::number(double(focal), 'g', 6);
                if (!groups.contains(key)) {
                    Coefficients_tag coefficients; // zeros where the database has none
                    bool calibrated = false;
                    if (globals && globals->lensDB)
                        globals->lensDB->getCoefficients(BString(make), BString(model), BString(lens), focal,
                                                         coefficients, calibrated);
                    groups[key].coefficients = coefficients;
                }
            }
            groups[key].versions.append(version);
        }

        for (auto it = groups.begin(); it != groups.end(); ++it) {
            auto settings = std::make_unique<Settings>(*pasted);
            SettingsLayer* base = groupBaseLayer(*settings);
            if (it.key() != kGroupNoCoefficients && base && base->options) {
                const Coefficients_tag& c = it.value().coefficients;
                const QList<QPair<QString, float>> warps = {
                    {QStringLiteral("warpa"), c.a}, {QStringLiteral("warpb"), c.b}, {QStringLiteral("warpc"), c.c}};
                for (const auto& warp : warps) {
                    if (!options || !options->contains(warp.first, 0))
                        base->options->setDouble(warp.first, 0, double(warp.second));
                }
            }
            makeGroup(it.value().versions, settings.release(), groupTr("Paste Image Settings"));
        }
    } catch (const BError& error) {
        error.printMessage();
        qDebug() << "throw in PasteLensCommand";
    }
}

IncrementalChangeCommand::IncrementalChangeCommand(QList<DbID>& versions, QString option, int step, QString text)
{
    if (versions.isEmpty() || option.isEmpty()) {
        qDebug() << "IncrementalChangeCommand invoked with bad parameters";
        return;
    }
    if (!catalogsFree(versions))
        return;
    groupFlush(versions);
    QMap<int, QList<DbID>> groups;
    try {
        for (const DbID& version : qAsConst(versions)) {
            BSqlQuery query(version.catalog(), false);
            query.prepare(QStringLiteral("SELECT n.value FROM NewSettings n JOIN Version v ON n.settingsID = "
                                         "v.settingID WHERE v.id = ? AND v.remove = 0 AND n.name = ? AND n.layer = 0 "
                                         "AND (n.remove = 0 OR n.remove IS NULL)"));
            query.addBindValue(qint64(version.row()));
            query.addBindValue(option);
            qDebug().noquote() << query.lastQuery();
            if (!query.exec()) {
                qDebug().noquote() << query.lastQuery() << query.lastError().text();
                groups.clear();
                break;
            }
            if (query.next())
                groups[query.value(0).toString().toInt()].append(version);
        }
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            int value = it.key() + step;
            if (option == QLatin1String("autorotate")) {
                value %= 4;
                if (value < 0)
                    value += 4;
            }
            auto settings = std::make_unique<Settings>(true);
            groupBaseLayer(*settings)->options->setInt(option, 0, value);
            makeGroup(it.value(), settings.release(), text);
        }
    } catch (const BError& error) {
        error.printMessage();
        qDebug() << "throw in IncrementalChangeCommand";
    }
}

QList<quint64> BulkGroupCommand::catalogs() const
{
    QList<quint64> all;
    for (const BulkSettingsChangedCmd* member : m_members) {
        for (quint64 catalog : member->catalogs()) {
            if (!all.contains(catalog))
                all.append(catalog);
        }
    }
    return all;
}
