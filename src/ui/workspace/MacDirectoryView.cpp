#include "ui/workspace/MacDirectoryView.h"

#include "commands/catalog/DirViewCommands.h"
#include "commands/selection/Commander.h"
#include "commands/undo/ChildFolderPath.h"
#include "core/state/FolderQueue.h"
#include "library/output/BatchQueue.h"
#include "core/state/Globals.h"

#include "ui/dialogs/SmallDialogs.h"
#include "ui/base/ModalRunner.h"
#include "ui/frame/HotkeyDialog.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/print/PrintQueue.h"
#include "ui/frame/UberWindow.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStorageInfo>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {

constexpr int kDirPathRole = Qt::UserRole;
constexpr int kDirFilledRole = Qt::UserRole + 1;

QString dirViewCleanFolder(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(path));
}

bool dirViewFolderHolds(const QString& folder, const QString& path)
{
    if (folder == path)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

// Folder names in natural order, whatever the locale: digit runs compare by
// value ("9 raw" before "10 raw"), other text without regard to case.
bool dirViewNaturalLess(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int iEnd = i;
            int jEnd = j;
            while (iEnd < a.size() && a[iEnd].isDigit())
                ++iEnd;
            while (jEnd < b.size() && b[jEnd].isDigit())
                ++jEnd;
            // Without leading zeros the longer run is the larger number.
            QStringRef left = a.midRef(i, iEnd - i);
            QStringRef right = b.midRef(j, jEnd - j);
            while (left.size() > 1 && left.startsWith(QLatin1Char('0')))
                left = left.mid(1);
            while (right.size() > 1 && right.startsWith(QLatin1Char('0')))
                right = right.mid(1);
            if (left.size() != right.size())
                return left.size() < right.size();
            const int order = left.compare(right);
            if (order != 0)
                return order < 0;
            i = iEnd;
            j = jEnd;
            continue;
        }
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[j].toCaseFolded();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

} // namespace

MacDirectoryView::MacDirectoryView(QWidget* parent, const char* name, bool showVolumes)
    : DirectoryView(parent), m_showVolumes(showVolumes)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeWidget::itemExpanded, this, &MacDirectoryView::fillChildren);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &MacDirectoryView::userSelected);
}

void MacDirectoryView::addColumn(const QString& title, int width)
{
    const int column = headerItem() && !headerItem()->text(0).isEmpty() ? columnCount() : 0;
    setColumnCount(column + 1);
    headerItem()->setText(column, title);
    if (width > 0)
        setColumnWidth(column, width);
    else
        header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

QTreeWidgetItem* MacDirectoryView::addFolderItem(QTreeWidgetItem* parent, const QString& caption, const QString& path)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, caption);
    item->setData(0, kDirPathRole, path);
    item->setToolTip(0, QDir::toNativeSeparators(path));
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void MacDirectoryView::setup()
{
    const QSignalBlocker quiet(this);
    QTreeWidget::clear();
    const QString home = dirViewCleanFolder(QDir::homePath());
    addFolderItem(nullptr, QFileInfo(home).fileName().isEmpty() ? home : QFileInfo(home).fileName(), home);
    if (m_showVolumes) {
        QStringList seen{home};
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
            const QString root = dirViewCleanFolder(volume.rootPath());
            if (!volume.isValid() || !volume.isReady() || seen.contains(root))
                continue;
            seen.append(root);
            const QString caption = volume.displayName().isEmpty() ? root : volume.displayName();
            addFolderItem(nullptr, caption, root);
        }
    }
    for (const FolderQueue* bookmark : FolderQueue::bookmarks()) {
        const QString path = dirViewCleanFolder(bookmark->path());
        if (!path.isEmpty() && QFileInfo(path).isDir())
            addFolderItem(nullptr, QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName(), path);
    }
}

void MacDirectoryView::fillChildren(QTreeWidgetItem* item)
{
    if (!item || item->data(0, kDirFilledRole).toBool())
        return;
    item->setData(0, kDirFilledRole, true);
    const QString path = pathOf(item);
    QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), dirViewNaturalLess);
    const QString base = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    for (const QString& name : names)
        addFolderItem(item, name, base + name);
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QString MacDirectoryView::pathOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kDirPathRole).toString() : QString();
}

QTreeWidgetItem* MacDirectoryView::itemForPath(const QString& rawPath)
{
    const QString path = dirViewCleanFolder(rawPath);
    if (path.isEmpty())
        return nullptr;
    // The deepest top item holding the folder: a volume inside home or a
    // bookmark inside a volume is the nearer way down.
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        if (dirViewFolderHolds(pathOf(top), path) && (!item || pathOf(top).size() > pathOf(item).size()))
            item = top;
    }
    while (item && pathOf(item) != path) {
        fillChildren(item);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i) {
            if (dirViewFolderHolds(pathOf(item->child(i)), path))
                next = item->child(i);
        }
        if (next)
            item->setExpanded(true);
        item = next;
    }
    return item;
}

void MacDirectoryView::clearSelection()
{
    const QSignalBlocker quiet(this);
    QTreeWidget::clearSelection();
    setCurrentItem(nullptr);
}

QString MacDirectoryView::getLastDir() const
{
    return globals ? globals->settings.value(QStringLiteral("/Browser/dir")).toString() : QString();
}

void MacDirectoryView::refresh()
{
    setup();
    const QString last = getLastDir();
    const QString active = globals ? globals->settings.value(QStringLiteral("LastSelection/active")).toString()
                                   : QString();
    if (last.isEmpty())
        return;
    if (active == QLatin1String("FileSystem")) {
        setDir(last);
    } else if (QTreeWidgetItem* item = itemForPath(last)) {
        const QSignalBlocker quiet(this);
        setCurrentItem(item);
        QTreeWidget::clearSelection();
        scrollToItem(item);
    }
}

QString MacDirectoryView::setDir(const QString& path)
{
    QTreeWidgetItem* item = itemForPath(path.isEmpty() ? getLastDir() : path);
    if (!item)
        return QString();
    {
        const QSignalBlocker quiet(this);
        setCurrentItem(item);
        item->setSelected(true);
    }
    scrollToItem(item);
    userSelected();
    return QString();
}

QString MacDirectoryView::currentDir() const
{
    return pathOf(currentItem());
}

void MacDirectoryView::userSelected()
{
    const QList<QTreeWidgetItem*> chosen = selectedItems();
    if (chosen.isEmpty())
        return;
    const QString path = pathOf(chosen.first());
    if (globals)
        globals->settings.setValue(QStringLiteral("/Browser/dir"), path);
    emit folderSelected(path);
}

bool MacDirectoryView::newFolder(const QString& name)
{
    const QString parent = currentDir();
    QString path;
    if (parent.isEmpty() || !childFolderPath(parent, name, &path))
        return false;
    return Commander::instance()->push(new DirViewNewFolderCommand(path));
}

bool MacDirectoryView::renameFolder(const QString& name)
{
    const QString old = currentDir();
    QString path;
    if (old.isEmpty() || !childFolderPath(QFileInfo(old).absolutePath(), name, &path) || path == old)
        return false;
    return Commander::instance()->push(new DirViewRenameFolderCommand(old, path));
}

void MacDirectoryView::reloadShown()
{
    const QString current = currentDir();
    QStringList open;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        if ((*it)->isExpanded())
            open.append(pathOf(*it));
    }
    setup();
    for (const QString& path : open) {
        if (QTreeWidgetItem* item = itemForPath(path))
            item->setExpanded(true);
    }
    // A renamed or removed folder leaves its parent current.
    QString shown = current;
    while (!shown.isEmpty() && !QFileInfo(shown).isDir() && shown != QFileInfo(shown).absolutePath())
        shown = QFileInfo(shown).absolutePath();
    if (QTreeWidgetItem* item = itemForPath(shown)) {
        const QSignalBlocker quiet(this);
        setCurrentItem(item);
    }
}

void MacDirectoryView::doHotKey()
{
    const QString folder = currentDir();
    if (folder.isEmpty())
        return;
    FolderQueue* queue = nullptr;
    for (FolderQueue* bookmark : FolderQueue::bookmarks()) {
        if (dirViewCleanFolder(bookmark->path()) == folder || bookmark->name() == folder)
            queue = bookmark;
    }
    TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
    HotkeyDialog dialog(main, "hotkey", true);
    if (ModalRunner::current().exec(dialog) != QDialog::Accepted)
        return;
    if (!queue) {
        queue = new FolderQueue(folder, folder);
        FolderQueue::bookmarks().append(queue);
    }
    if (main)
        main->setQueueHotkey(dialog.sequence(), queue, true);
}

QString MacDirectoryView::askName(const QString& title, const QString& start)
{
    return askFolderName(this, QStringLiteral("folderNameDialog"), title, start);
}

void MacDirectoryView::fillMenu(QMenu& menu)
{
    const bool haveFolder = !currentDir().isEmpty();
    QAction* create = menu.addAction(tr("New Folder..."), this, [this] {
        const QString name = askName(tr("New Folder"), tr("untitled folder"));
        if (!name.isEmpty())
            newFolder(name);
    });
    create->setEnabled(haveFolder);
    QAction* rename = menu.addAction(tr("Rename Folder..."), this, [this] {
        const QString name = askName(tr("Rename Folder"), QFileInfo(currentDir()).fileName());
        if (!name.isEmpty())
            renameFolder(name);
    });
    rename->setEnabled(haveFolder && currentItem() && currentItem()->parent());
    menu.addSeparator();
    // The folder (or it and its subfolders) to a batch or print queue.
    UberWindow* top = globals ? globals->getTopWindow() : nullptr;
    const struct {
        QString title;
        bool print;
        int flags;
    } sends[] = {
        {tr("Send Folder to Batch"), false, 0},
        {tr("Send Folder and Subfolders to Batch"), false, UberWindow::IncludeSubfolders},
        {tr("Print Folder"), true, 0},
        {tr("Print Folder and Subfolders"), true, UberWindow::IncludeSubfolders},
    };
    for (const auto& send : sends) {
        QMenu* sub = menu.addMenu(send.title);
        const QString folder = currentDir();
        if (send.print) {
            for (Queue* queue : PrintQueue::userQueues()) {
                const QString name = queue->name();
                sub->addAction(name, this, [folder, name, flags = send.flags] {
                    UberWindow* window = globals ? globals->getTopWindow() : nullptr;
                    for (Queue* each : PrintQueue::userQueues()) {
                        auto* print = dynamic_cast<PrintQueue*>(each);
                        if (window && print && print->name() == name) {
                            window->sendFolderToPrintQueue(folder, print, flags);
                            return;
                        }
                    }
                });
            }
        } else if (globals) {
            for (BatchQueue* queue : globals->batchQueues()) {
                if (BatchQueue::isExcluded(queue) || queue->temporary)
                    continue;
                const QString name = queue->name();
                sub->addAction(name, this, [folder, name, flags = send.flags] {
                    UberWindow* window = globals ? globals->getTopWindow() : nullptr;
                    for (BatchQueue* each : globals->batchQueues()) {
                        if (window && each->name() == name && !BatchQueue::isExcluded(each)) {
                            window->sendFolderToBatchQueue(folder, each, flags);
                            return;
                        }
                    }
                });
            }
        }
        sub->setEnabled(haveFolder && top && !sub->isEmpty());
    }
    menu.addSeparator();
    QAction* hotkey = menu.addAction(tr("Hotkey..."), this, &MacDirectoryView::doHotKey);
    hotkey->setEnabled(haveFolder);
    menu.addAction(tr("Refresh"), this, &MacDirectoryView::refresh);
}

void MacDirectoryView::contextMenuEvent(QContextMenuEvent* event)
{
    if (QTreeWidgetItem* item = itemAt(event->pos())) {
        const QSignalBlocker quiet(this);
        setCurrentItem(item);
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("directoryViewMenu"));
    fillMenu(menu);
    ModalRunner::current().execMenu(menu, event->globalPos());
}
