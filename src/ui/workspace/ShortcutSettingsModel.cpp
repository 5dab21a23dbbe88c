#include "ui/workspace/ShortcutSettingsModel.h"

#include "core/files/BoundedRead.h"
#include "core/scribe/KeySequenceText.h"
#include "core/state/Globals.h"
#include "ui/dialogs/CWarningDialog.h"
#include "ui/frame/TarvelMainWindow.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <utility>

ShortcutSettingsItem::ShortcutSettingsItem(int row, const QString& name, const QKeySequence& key,
                                           const QString& displayName, QAction* action)
    : row(row), action(action), name(name), key(key), displayName(displayName)
{
}

void ShortcutSettingsItem::setKey(const QKeySequence& sequence)
{
    key = sequence;
    if (action)
        action->setShortcut(sequence);
}

namespace {

QKeySequence shortcutModelSequenceOf(const QVariant& value)
{
    if (value.canConvert<QKeySequence>() && value.userType() == qMetaTypeId<QKeySequence>())
        return value.value<QKeySequence>();
    return QKeySequence::fromString(value.toString(), QKeySequence::PortableText);
}

} // namespace

ShortcutSettingsModel::ShortcutSettingsModel(QObject* parent) : QAbstractItemModel(parent) {}

ShortcutSettingsModel::~ShortcutSettingsModel() = default;

QModelIndex ShortcutSettingsModel::index(int row, int column, const QModelIndex&) const
{
    if (row < 0 || row >= m_rows.size() || column < 0)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex ShortcutSettingsModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int ShortcutSettingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_items.size();
}

int ShortcutSettingsModel::columnCount(const QModelIndex&) const
{
    return 3;
}

bool ShortcutSettingsModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid();
}

const ShortcutSettingsItem* ShortcutSettingsModel::itemAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    const auto it = m_items.constFind(m_rows.at(row));
    return it == m_items.constEnd() ? nullptr : &it.value();
}

QVariant ShortcutSettingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const ShortcutSettingsItem* item = itemAt(index.row());
    if (!item)
        return QVariant();
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return QString(item->displayName).replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (index.column() == 1)
            return item->key.isEmpty() ? QVariant(tr("( none )")) : QVariant::fromValue(item->key);
        return QVariant();
    }
    if (role == Qt::UserRole) {
        switch (index.column()) {
        case 0:
            return item->name;
        case 1:
            return QVariant::fromValue(item->key);
        case 2:
            return QVariant::fromValue(quint64(reinterpret_cast<quintptr>(item->action)));
        case 3:
            return item->displayName;
        default:
            return QVariant();
        }
    }
    return QVariant();
}

bool ShortcutSettingsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() != 1)
        return false;
    if (index.row() >= m_rows.size())
        return false;
    const QString name = m_rows.at(index.row());
    auto it = m_items.find(name);
    if (it == m_items.end())
        return false;
    const QKeySequence sequence = shortcutModelSequenceOf(value);

    QString owner;
    TarvelMainWindow* window = globals ? globals->mainWindow : nullptr;
    // An empty key is nobody's: clearing a key never asks.
    const bool taken = !sequence.isEmpty()
                       && (window ? window->hotkeyInUse(sequence, owner, this) : !(owner = keyInUse(sequence)).isEmpty());
    if (taken && owner != name) {
        const int bar = owner.indexOf(QLatin1Char('|'));
        const QString shown = bar < 0 ? owner : owner.mid(bar + 1);
        CWarningDialog dialog(tr("This shortcut is already assigned to %1").arg(CWarningDialog::escaped(shown)),
                              QStringLiteral("ShortcutInUse"), window, QString(), tr("Replace"), QString());
        dialog.setWindowTitle(tr("Replace existing shortcut?"));
        if (!dialog.runWarning())
            return false;
        if (bar < 0) {
            const int ownerRow = m_rows.indexOf(owner);
            if (ownerRow >= 0)
                setData(createIndex(ownerRow, 1), QVariant::fromValue(QKeySequence()), Qt::EditRole);
            else if (window)
                // Not an entry here: an export preset, whose hotkey is its
                // batch queue's.
                window->setHotkeyForQueue(QStringLiteral("Batch"), owner, QKeySequence());
        } else if (window) {
            window->setHotkeyForQueue(owner.left(bar), owner.mid(bar + 1), QKeySequence());
        }
        it = m_items.find(name);
    }
    it->setKey(sequence);
    emit dataChanged(index, index);
    return true;
}

QVariant ShortcutSettingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return tr("Action");
    if (section == 1)
        return tr("Shortcut");
    return QVariant();
}

Qt::ItemFlags ShortcutSettingsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == 1)
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled;
}

void ShortcutSettingsModel::addAction(QAction* action, const QString& name, const QString& displayName)
{
    if (!action)
        return;
    auto it = m_items.find(name);
    if (it == m_items.end()) {
        // The rows list the entries' names, each once, and nothing else: a
        // name without an entry has no row (searching the rows for it made
        // registering the window's actions quadratic).
        m_rows.append(name);
        m_items.insert(name, ShortcutSettingsItem(0, name, action->shortcut(),
                                                  displayName.isEmpty() ? name : displayName, action));
        return;
    }
    it->action = action;
    action->setShortcut(it->key);
}

QAction* ShortcutSettingsModel::getAction(const QString& name) const
{
    const auto it = m_items.constFind(name);
    return it == m_items.constEnd() ? nullptr : it->action;
}

int ShortcutSettingsModel::setKeyforAction(const QString& name, const QKeySequence& key)
{
    auto it = m_items.find(name);
    if (it == m_items.end())
        return -1;
    it->setKey(key);
    return 0;
}

QString ShortcutSettingsModel::keyInUse(const QKeySequence& key) const
{
    if (key.isEmpty() || !globals || !globals->mainWindow)
        return QString();
    // The key is in use when an entry holds it and an action of the window
    // carries it. The entries are looked at first: most keys asked about
    // are free, and the window's actions are found only by a walk of its
    // whole tree.
    auto entry = m_items.cbegin();
    while (entry != m_items.cend() && !(entry->key == key))
        ++entry;
    if (entry == m_items.cend())
        return QString();
    const QList<QAction*> actions = globals->mainWindow->findChildren<QAction*>();
    const bool carried = std::any_of(actions.cbegin(), actions.cend(),
                                     [&key](const QAction* action) { return action->shortcut() == key; });
    return carried ? entry.key() : QString();
}

void ShortcutSettingsModel::copyFrom(const ShortcutSettingsModel* source)
{
    beginResetModel();
    // The entries themselves, each numbered by its row here: every window
    // copies the whole table at its start, and reading it through data()
    // boxes each field in a variant. The source's map is taken whole (its
    // names are sorted already) and only the row numbers are written.
    m_rows = source ? source->m_rows : QStringList();
    m_items = source ? source->m_items : QMap<QString, ShortcutSettingsItem>();
    QHash<QString, int> rowOf;
    rowOf.reserve(m_rows.size());
    for (int r = 0; r < m_rows.size(); ++r)
        rowOf.insert(m_rows.at(r), r);
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        it->row = rowOf.value(it.key());
    const int rows = m_rows.size();
    endResetModel();
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
    m_modified = true;
}

QString ShortcutSettingsModel::userFile()
{
    const QString home = globals ? globals->userHome.toQString() : QString();
    return home + QStringLiteral("/hotkeys.xml");
}

void ShortcutSettingsModel::readKeys()
{
    readKeys(BString(userFile()));
    m_modified = false;
}

void ShortcutSettingsModel::readKeys(const BString& path)
{
    const QString name = path.toQString();
    if (!QFileInfo::exists(name)) {
        qDebug("No custom shortcuts found at %s", path.local8Bit());
        return;
    }
    // The file is one flat list of actions: a few hundred elements, two
    // levels deep. A file past these bounds is not one this program wrote.
    bounded::XmlLimits limits;
    limits.maxBytes = 4 * 1024 * 1024;
    limits.maxDepth = 8;
    limits.maxElements = 100000;
    QByteArray bytes;
    QString error;
    if (!bounded::readRegularFile(name, limits.maxBytes, &bytes, &error) || !bounded::checkXml(bytes, limits, &error)) {
        qDebug().noquote() << QStringLiteral("ShortcutSettingsModel::readKeys: %1 is unreadable (%2)").arg(name, error);
        return;
    }
    // The whole document must parse before any key changes.
    QList<std::pair<QString, QKeySequence>> found;
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("Action")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString action = attributes.value(QLatin1String("name")).toString();
            const QString text = attributes.value(QLatin1String("keysequence")).toString();
            QKeySequence key;
            if (!keytext::read(text, QKeySequence::PortableText, &key)) {
                qDebug().noquote() << QStringLiteral("ShortcutSettingsModel::readKeys: dropped the key \"%1\" of %2: "
                                                     "it does not read back as written")
                                          .arg(text, action);
                continue;
            }
            found.append({action, key});
        }
    }
    if (reader.hasError()) {
        qDebug().noquote() << QStringLiteral("ShortcutSettingsModel::readKeys: %1 is not well-formed (%2)")
                                  .arg(name, reader.errorString());
        return;
    }
    int first = -1;
    int last = -1;
    for (const auto& [action, key] : found) {
        auto it = m_items.find(action);
        if (it == m_items.end())
            continue;
        it->setKey(key);
        const int row = m_rows.indexOf(action);
        if (row < 0)
            continue;
        first = first < 0 ? row : std::min(first, row);
        last = std::max(last, row);
    }
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1));
    m_modified = true;
}

bool ShortcutSettingsModel::writeKeys()
{
    const bool written = writeKeys(BString(userFile()));
    m_modified = false;
    return written;
}

bool ShortcutSettingsModel::writeKeys(const BString& path)
{
    if (m_items.isEmpty())
        return true;
    // Written aside and renamed over the old file: a failed write keeps the
    // user's previous keys.
    QSaveFile file(path.toQString());
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << QStringLiteral("ShortcutSettingsModel::writeKeys: cannot write %1: %2")
                                    .arg(path.toQString(), file.errorString());
        return false;
    }
    // The document type line; the writer starts the root on the next.
    file.write("<!DOCTYPE Hotkeys>");
    QXmlStreamWriter writer(&file);
    writer.setCodec("UTF-8");
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartElement(QStringLiteral("Hotkeys"));
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        writer.writeEmptyElement(QStringLiteral("Action"));
        writer.writeAttribute(QStringLiteral("name"), it.key());
        writer.writeAttribute(QStringLiteral("keysequence"), it->key.toString(QKeySequence::PortableText));
    }
    writer.writeEndElement();
    file.write("\n");
    if (writer.hasError() || !file.commit()) {
        qWarning().noquote() << QStringLiteral("ShortcutSettingsModel::writeKeys: cannot write %1: %2")
                                    .arg(path.toQString(), file.errorString());
        return false;
    }
    return true;
}
