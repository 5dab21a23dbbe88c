#include "ui/workspace/ShortcutWidget.h"

#include "core/state/Globals.h"
#include "ui/widgets/CIconButton.h"
#include "ui/base/ModalRunner.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/workspace/ShortcutSettingsModel.h"

#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTreeView>

namespace {

QString shortcutSupportFile(const QString& file)
{
    return (globals ? globals->systemHome.toQString() : QString()) + file;
}

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt;
}

TarvelMainWindow* shortcutPageWindow()
{
    return globals ? globals->mainWindow : nullptr;
}

} // namespace

ShortcutSettingsEditor::ShortcutSettingsEditor(QWidget* parent, bool captureWithoutFocus)
    : QLineEdit(parent), m_captureWithoutFocus(captureWithoutFocus)
{
    installEventFilter(this);
}

QString ShortcutSettingsEditor::modifierString() const
{
    QString text;
    if (m_ctrl)
        text += QStringLiteral("Ctrl+");
    if (m_alt)
        text += QStringLiteral("Alt+");
    // Shift that only changed the character (";" to ":") is in the character.
    static const QRegularExpression capitals(QStringLiteral("\\A[A-Z]+\\z"));
    if (m_shift && (m_alt || m_ctrl || m_lastText.isEmpty() || capitals.match(m_lastText).hasMatch()))
        text += QStringLiteral("Shift+");
    return text;
}

bool ShortcutSettingsEditor::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::KeyPress;
    if (watched != this || (!press && event->type() != QEvent::KeyRelease) || !(hasFocus() || m_captureWithoutFocus))
        return QLineEdit::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int key = keyEvent->key();
    const bool held = press;
    if (key == Qt::Key_Shift)
        m_shift = held;
    else if (key == Qt::Key_Control)
        m_ctrl = held;
    else if (key == Qt::Key_Alt)
        m_alt = held;
    m_lastText = keyEvent->text();
    if (press) {
        m_regular = !isModifierKey(key);
        if (m_regular) {
            const QString chord = modifierString() + QKeySequence(key).toString(QKeySequence::PortableText);
            // Parsed and written again: the modifiers in canonical order.
            setText(QKeySequence(chord, QKeySequence::PortableText).toString(QKeySequence::PortableText));
        } else {
            setText(modifierString());
        }
    } else if (!m_regular) {
        setText(modifierString());
    }
    return true;
}

CShortcutWidget::CShortcutWidget(QWidget* parent) : QWidget(parent), m_editor(new ShortcutSettingsEditor(this, false))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(m_editor, 100);
    // Inside a tree view the parent is the view's viewport.
    if (parent)
        m_view = qobject_cast<QTreeView*>(parent->parentWidget());
    if (m_view) {
        auto* accept = new CIconButton(this);
        accept->setObjectName(QStringLiteral("acceptButton"));
        accept->setIcon(QIcon(shortcutSupportFile(QStringLiteral("/images/floatAccept.png"))));
        connect(accept, &CIconButton::clicked, this, &CShortcutWidget::acceptButton);
        layout->addWidget(accept);
    }
    auto* clearButton = new CIconButton(this);
    clearButton->setObjectName(QStringLiteral("clearButton"));
    clearButton->setIcon(QIcon(shortcutSupportFile(QStringLiteral("/images/floatClose.svg"))));
    clearButton->setIconSize(QSize(13, 13));
    connect(clearButton, &CIconButton::clicked, this, &CShortcutWidget::clear);
    layout->addWidget(clearButton);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_editor);
}

void CShortcutWidget::setText(const QString& text)
{
    m_editor->setText(text);
}

QString CShortcutWidget::text() const
{
    return m_editor->text();
}

void CShortcutWidget::clear()
{
    m_editor->clear();
}

void CShortcutWidget::acceptButton()
{
    if (!m_view)
        return;
    const QModelIndex index = m_view->currentIndex();
    QAbstractItemDelegate* delegate = m_view->itemDelegate(index);
    if (!delegate)
        return;
    // The delegate's own commit handling must not see this write.
    removeEventFilter(delegate);
    delegate->setModelData(this, m_view->model(), index);
    installEventFilter(delegate);
    emit delegate->closeEditor(this, QAbstractItemDelegate::NoHint);
}

ShortcutSettingsDelegate::ShortcutSettingsDelegate(QObject* parent) : QItemDelegate(parent) {}

QWidget* ShortcutSettingsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new CShortcutWidget(parent);
    editor->installEventFilter(const_cast<ShortcutSettingsDelegate*>(this));
    return editor;
}

void ShortcutSettingsDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* cell = qobject_cast<CShortcutWidget*>(editor);
    if (!cell || index.column() != 1)
        return;
    const QVariant shown = index.data(Qt::DisplayRole);
    cell->setText(shown.userType() == qMetaTypeId<QKeySequence>()
                      ? shown.value<QKeySequence>().toString(QKeySequence::NativeText)
                      : shown.toString());
}

void ShortcutSettingsDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* cell = qobject_cast<CShortcutWidget*>(editor);
    if (!cell || !model || index.column() != 1)
        return;
    QAbstractItemModel* target = model;
    QModelIndex at = index;
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(model)) {
        at = proxy->mapToSource(index);
        target = proxy->sourceModel();
    }
    const QString portable =
        QKeySequence(cell->text(), QKeySequence::NativeText).toString(QKeySequence::PortableText);
    const QKeySequence stored = target->data(at, Qt::UserRole).value<QKeySequence>();
    // An unchanged key asks nobody anything.
    if (QKeySequence(portable, QKeySequence::PortableText) != stored)
        target->setData(at, portable, Qt::EditRole);
}

void ShortcutSettingsDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                    const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

ShortcutWidget::ShortcutWidget(QWidget* parent)
    : QWidget(parent), m_model(new ShortcutSettingsModel(this)), m_proxy(new QSortFilterProxyModel(this))
{
    setupUi(this);
    TarvelMainWindow* main = shortcutPageWindow();
    ShortcutSettingsModel* current = main ? main->currentShortcuts() : nullptr;
    m_model->copyFrom(current);
    m_proxy->setSourceModel(m_model);
    shortcutSettingsView->setModel(m_proxy);
    shortcutSettingsView->setSortingEnabled(true);
    shortcutSettingsView->sortByColumn(0, Qt::AscendingOrder);
    m_delegate = new ShortcutSettingsDelegate(parent ? static_cast<QObject*>(parent) : this);
    shortcutSettingsView->setItemDelegate(m_delegate);

    for (const QString& name : m_model->names()) {
        const int row = m_model->names().indexOf(name);
        m_keysAtStart.insert(name, m_model->data(m_model->index(row, 1), Qt::UserRole).value<QKeySequence>());
    }
    m_backupWritten = m_model->writeKeys(BString(backupPath()));
    if (!m_backupWritten)
        qWarning() << "ShortcutWidget: the backup" << backupPath()
                   << "could not be written; a cancel restores the keys kept in memory";
    if (main)
        main->beginHotkeyJournal();
}

ShortcutWidget::~ShortcutWidget()
{
    if (QFile::exists(backupPath()))
        QFile::remove(backupPath());
    if (TarvelMainWindow* main = shortcutPageWindow())
        main->endHotkeyJournal();
    delete m_delegate.data();
}

QString ShortcutWidget::backupPath()
{
    return (globals ? globals->userHome.toQString() : QString()) + QStringLiteral("/.hotkeys_backup.xml");
}

void ShortcutWidget::showEvent(QShowEvent* event)
{
    TarvelMainWindow* main = shortcutPageWindow();
    m_model->copyFrom(main ? main->currentShortcuts() : nullptr);
    shortcutSettingsView->reset();
    shortcutSettingsView->resizeColumnToContents(0);
    shortcutSettingsView->resizeColumnToContents(1);
    shortcutSettingsView->update();
    QWidget::showEvent(event);
}

void ShortcutWidget::on_defaultButton_clicked()
{
    TarvelMainWindow* main = shortcutPageWindow();
    m_model->copyFrom(main ? main->defaultShortcuts() : nullptr);
    shortcutSettingsView->reset();
}

void ShortcutWidget::on_loadButton_clicked()
{
    const QString path = ModalRunner::current().chooseFile(this, tr("Open Shortcuts file"),
                                                           globals ? globals->userHome.toQString() : QString(),
                                                           tr("XML files (*.xml)"));
    if (!path.isEmpty())
        m_model->readKeys(BString(path));
}

void ShortcutWidget::on_saveButton_clicked()
{
    const QString path = ModalRunner::current().chooseSaveFile(this, tr("Save Shortcuts to File"),
                                                               globals ? globals->userHome.toQString() : QString(),
                                                               tr("XML files (*.xml)"));
    if (!path.isEmpty() && !m_model->writeKeys(BString(path)))
        qWarning() << "ShortcutWidget::on_saveButton_clicked: could not write" << path;
}

void ShortcutWidget::saveSettings()
{
    if (!m_model->writeKeys())
        qWarning() << "ShortcutWidget::saveSettings: could not write" << ShortcutSettingsModel::userFile();
    TarvelMainWindow* main = shortcutPageWindow();
    if (!main)
        return;
    main->currentShortcuts()->copyFrom(m_model);
    main->currentShortcuts()->setModified(true);
    main->endHotkeyJournal();
}

void ShortcutWidget::cancelChanges()
{
    TarvelMainWindow* main = shortcutPageWindow();
    if (!main)
        return;
    ShortcutSettingsModel* current = main->currentShortcuts();
    if (m_backupWritten) {
        current->readKeys(BString(backupPath()));
    } else {
        for (auto it = m_keysAtStart.cbegin(); it != m_keysAtStart.cend(); ++it)
            current->setKeyforAction(it.key(), it.value());
    }
    current->setModified(false);
    // After the actions: a key a queue gets back is free again by now.
    main->restoreHotkeyJournal();
}
