#include "ui/presets/PresetCommands.h"

#include "library/base/CPresetsItem.h"
#include "ui/presets/CPresetsController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

CPresetsMoveCmd::CPresetsMoveCmd(CPresetsController* controller, CPresetsItem* target, const QList<QUrl>& urls,
                                 int row)
    : m_controller(controller)
{
    Q_UNUSED(row)
    if (!target || !target->isFolder() || !QFileInfo(target->filePath()).isDir())
        m_valid = false;
    const QDir folder(target ? target->filePath() : QString());
    for (int i = 0; m_valid && i < urls.size(); ++i) {
        const QUrl& url = urls.at(i);
        if (!url.isValid()) {
            m_valid = false;
            break;
        }
        const QFileInfo file(url.toLocalFile());
        if (!file.isFile() || file.suffix().toLower() != QLatin1String("xmp") || folder.exists(file.fileName())) {
            m_valid = false;
            break;
        }
        m_from.append(file.filePath());
        m_to.append(folder.filePath(file.fileName()));
    }
    setText(m_from.size() < 2 ? QCoreApplication::translate("CPresetsMoveCmd", "move preset")
                              : QCoreApplication::translate("CPresetsMoveCmd", "move presets"));
}

CPresetsMoveCmd::~CPresetsMoveCmd() = default;

bool CPresetsMoveCmd::moveAll(const QStringList& from, const QStringList& to)
{
    if (m_controller->doFileMove(from, to))
        return true;
    // A half-done move is taken back, so that a failure changes nothing:
    // a first redo that fails leaves no undo entry for the files it moved.
    QStringList back;
    QStringList moved;
    for (int i = 0; i < from.size() && i < to.size(); ++i) {
        if (QFileInfo::exists(to.at(i)) && !QFileInfo::exists(from.at(i))) {
            moved.append(to.at(i));
            back.append(from.at(i));
        }
    }
    if (!moved.isEmpty())
        m_controller->doFileMove(moved, back);
    return false;
}

bool CPresetsMoveCmd::redo()
{
    return moveAll(m_from, m_to);
}

bool CPresetsMoveCmd::undo()
{
    return moveAll(m_to, m_from);
}

CPresetRemoveCmd::CPresetRemoveCmd(CPresetsController* controller, const QList<CPresetsItem*>& items)
    : m_controller(controller)
{
    for (const CPresetsItem* item : prunePresets(items))
        m_paths.append(item->filePath());
    setText(items.size() < 2 ? QCoreApplication::translate("CPresetRemoveCmd", "remove preset")
                             : QCoreApplication::translate("CPresetRemoveCmd", "remove presets"));
}

CPresetRemoveCmd::~CPresetRemoveCmd() = default;

QList<CPresetsItem*> CPresetRemoveCmd::prunePresets(const QList<CPresetsItem*>& items)
{
    QList<CPresetsItem*> kept;
    for (CPresetsItem* item : items) {
        bool inside = false;
        for (const CPresetsItem* up = item->parent(); up && !inside; up = up->parent())
            inside = items.contains(const_cast<CPresetsItem*>(up));
        if (!inside)
            kept.append(item);
    }
    return kept;
}

bool CPresetRemoveCmd::redo()
{
    m_trashed.clear();
    if (m_controller->doMoveToTrash(m_paths, m_trashed))
        return true;
    // What did reach the trash comes back: a failed removal leaves no undo
    // entry, so nothing may stay in the trash without one.
    QStringList paths;
    QStringList trashed;
    for (int i = 0; i < m_paths.size() && i < m_trashed.size(); ++i) {
        if (!m_trashed.at(i).isEmpty()) {
            paths.append(m_paths.at(i));
            trashed.append(m_trashed.at(i));
        }
    }
    if (!paths.isEmpty())
        m_controller->doRestoreFromTrash(paths, trashed);
    m_trashed.clear();
    return false;
}

bool CPresetRemoveCmd::undo()
{
    return m_controller->doRestoreFromTrash(m_paths, m_trashed);
}
