// The context menus of the queue tables. The queue menu opens on a row and
// acts on that row's queue: its settings, a folder to process, running it,
// its job name and destination folder (batch queues), new, duplicate,
// delete and rename, and its shortcut. The empty-area menu offers "New...".
// Each table builds both once; before each popup it names the queue and
// lets the menu enable and relabel its entries. GUI thread only.
#pragma once

#include "ui/workspace/UberPopupMenu.h"

#include <QMap>
#include <QMenu>
#include <QString>

class Queue;
class QueueTableView;
class QAction;

class QueuePopupMenu : public QMenu
{
    Q_OBJECT
public:
    QueuePopupMenu(QWidget* parent, const char* name);

    // Adds the entries; the table calls it once.
    void initMenu();
    void setQueue(Queue* queue) { m_queue = queue; }
    Queue* queue() const { return m_queue; }
    // The entry registered under `key` ("Settings", "Start", "JobSet", ...).
    QAction* entry(const QString& key) const { return m_entries.value(key); }
    QMenu* destinationMenu() const { return m_destinationMenu; }
    QMenu* jobNameMenu() const { return m_jobNameMenu; }

public slots:
    virtual void updateMenu();
    virtual void doShow();
    virtual void doStart();
    virtual void doDelete();
    virtual void doDupe();
    virtual void doRename();
    virtual void doHotKey();
    virtual void doFolder();
    virtual void doSetJob();
    virtual void doClearJob();
    virtual void doSetDir();
    virtual void doClearDir();

private:
    QAction* addEntry(QMenu* menu, const QString& key, const QString& text, const char* slot);
    bool isBatchMenu() const;

    Queue* m_queue = nullptr;
    QueueTableView* m_table;
    QMenu* m_destinationMenu = nullptr;
    QMenu* m_jobNameMenu = nullptr;
    QMap<QString, QAction*> m_entries;
};

class QueueUberPopupMenu : public UberPopupMenu
{
    Q_OBJECT
public:
    // "New..." for the parent table, then a separator.
    QueueUberPopupMenu(UberWindow* window, QWidget* parent);
};
