#include "ui/metadata/PropertyCells.h"

#include "core/base/BError.h"
#include "core/state/Globals.h"
#include "lens/LensDB.h"
#include "options/BModulator.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "ui/base/ModalRunner.h"
#include "ui/keywords/KeywordSettingsWidget.h"
#include "ui/metadata/CExifWidget.h"
#include "ui/widgets/CIconButton.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTimeEdit>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRect>
#include <QTextDocument>

namespace {

constexpr int kSuggestionLimit = 10;

QString trCell(const char* text)
{
    return QCoreApplication::translate("IPropertyCell", text);
}

CExifWidget* panelOf(QWidget* parent)
{
    return qobject_cast<CExifWidget*>(parent);
}

// The caption of a field: its display name (the id without a catalogue),
// right-aligned; values come from files, so nothing is read as markup.
QLabel* makeCaption(const QString& id, IptcDataDisplay* display, QWidget* parent, Qt::Alignment vertical)
{
    const QString name = display ? display->getDisplayName(id) : id;
    auto* label = new QLabel(name + QLatin1Char(':'), parent);
    label->setObjectName(QStringLiteral("MetadataLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setToolTip(name.toHtmlEscaped());
    label->setAlignment(Qt::AlignRight | vertical);
    return label;
}

// Shows a cell's value widget; one shown already is left alone, as the
// panel updates every cell on each move of the pointer.
void showCellValue(QWidget* widget)
{
    if (widget->isHidden())
        widget->show();
}

// Whether any of the widget could be seen or read: it and its parents are
// shown, and each parent up to its window holds some of it.
bool canBeSeen(const QWidget* widget)
{
    // An assistive tool reads a line's text without showing it.
    if (QAccessible::isActive())
        return true;
    if (!widget->isVisible())
        return false;
    QRect area = widget->rect();
    for (const QWidget* w = widget; !w->isWindow(); w = w->parentWidget()) {
        area.translate(w->pos());
        area &= w->parentWidget()->rect();
        if (area.isEmpty())
            return false;
    }
    return true;
}

// A tool tip that shows the text literally.
QString literalToolTip(const QString& text)
{
    if (text.isEmpty())
        return QString();
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

// Hands the field's new value to the panel as a change of the one version:
// a settings object whose base layer holds only that option.
void commitValue(const AssetPtr<VersionAsset>& version, QString id, QVariant value)
{
    Settings change(true);
    SettingsLayer* base = change.layerByID(0);
    if (!base || !base->options) {
        qDebug() << "IPropertyCell::commitValue - Error the change has no base layer for" << id;
        return;
    }
    IptcDataDisplay::setOptionListValue(base->options, id, value);
    CExifWidget::dataChanged(version->id(), &change);
}

// The values already used for the field in the version's catalog, offered
// in a menu at the pointer; the chosen one, or a null text.
QString chooseSuggestion(const char* cellClass, IptcDataDisplay* display, const QString& id,
                         const AssetPtr<VersionAsset>& version, QWidget* parent)
{
    QStringList values;
    try {
        if (display)
            values = display->autoCompleteList(id, version->id().catalog());
    } catch (const BError& error) {
        qDebug().noquote() << QLatin1String(cellClass) + QStringLiteral("::contextMenuRequested - Error ")
                                  + error.errorMessage();
        values.clear();
    }
    QMenu menu(parent);
    if (values.isEmpty())
        menu.addAction(trCell("no suggestions available"));
    for (int i = 0; i < values.size() && i < kSuggestionLimit; ++i) {
        // An "&" would mark a shortcut key; the value itself rides along.
        QAction* action = menu.addAction(QString(values.at(i)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setData(values.at(i));
    }
    QAction* chosen = ModalRunner::current().execMenu(menu, QCursor::pos());
    return chosen ? chosen->data().toString() : QString();
}

// The text with a suggestion added: the suggestion alone into an empty
// field, else after ", ".
QString withSuggestion(const QString& text, const QString& value)
{
    return text.isEmpty() ? value : text + QStringLiteral(", ") + value;
}

} // namespace

// ---- label ----

CLabelPropertyCell::CLabelPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent)
    : m_id(id), m_label(makeCaption(id, display, parent, Qt::AlignVCenter)), m_value(new QLabel(parent))
{
    m_value->setTextFormat(Qt::PlainText);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_value->setFixedHeight(16);
    m_value->hide();
}

CLabelPropertyCell::~CLabelPropertyCell()
{
    delete m_label;
    delete m_value;
}

QWidget* CLabelPropertyCell::propertyWidget() const
{
    return m_label;
}

QWidget* CLabelPropertyCell::valueWidget() const
{
    return m_value;
}

void CLabelPropertyCell::update(const IptcDataDisplay& display, const IptcDataValues& values)
{
    const QString text = display.displayValue(m_id, values);
    showCellValue(m_value);
    // Only update sets the label, so its text tells what its tool tip holds.
    if (m_value->text() == text)
        return;
    m_value->setText(text);
    m_value->setToolTip(literalToolTip(text));
}

// ---- single line ----

CSingleLinePropertyCell::CSingleLinePropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent)
    : m_id(id), m_label(makeCaption(id, display, parent, Qt::AlignVCenter)), m_edit(new QLineEdit(parent)),
      m_panel(panelOf(parent)), m_display(display)
{
    m_edit->setFixedHeight(16);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit->setFocusPolicy(Qt::StrongFocus);
    m_edit->hide();
    m_label->setContextMenuPolicy(Qt::CustomContextMenu);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::editingFinished, this, &CSingleLinePropertyCell::lineEditEditingFinished);
    connect(m_edit, &QLineEdit::textChanged, this, &CSingleLinePropertyCell::lineEditTextChanged);
    connect(m_label, &QWidget::customContextMenuRequested, this, &CSingleLinePropertyCell::contextMenuRequested);
}

CSingleLinePropertyCell::~CSingleLinePropertyCell()
{
    delete m_label;
    delete m_edit;
}

QWidget* CSingleLinePropertyCell::propertyWidget() const
{
    return m_label;
}

QWidget* CSingleLinePropertyCell::valueWidget() const
{
    takeHeldValue();
    return m_edit;
}

void CSingleLinePropertyCell::update(const IptcDataDisplay& display, const IptcDataValues& values)
{
    const QString text = display.displayValue(m_id, values);
    if (!values.version)
        m_edit->setReadOnly(true);
    m_version = values.version;
    showCellValue(m_edit);
    // The line keeps a value it shows already, unless the user's typing
    // left an undo history that belongs to the version shown before. A
    // held value has no history: putting it in clears the line's.
    if (m_shownValue == text && (m_held || (m_edit->text() == text && !m_edit->isUndoAvailable())))
        return;
    m_shownValue = text;
    m_held = !canBeSeen(m_edit);
    if (!m_held)
        putValue(text);
}

void CSingleLinePropertyCell::takeHeldValue() const
{
    if (!m_held)
        return;
    m_held = false;
    putValue(m_shownValue);
}

void CSingleLinePropertyCell::putValue(const QString& text) const
{
    const bool blocked = m_edit->blockSignals(true);
    m_edit->setText(text);
    m_edit->setToolTip(literalToolTip(text));
    m_edit->setCompleter(nullptr);
    m_edit->blockSignals(blocked);
}

bool CSingleLinePropertyCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Paint:
        case QEvent::FocusIn:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::ToolTip:
            takeHeldValue();
            break;
        default:
            break;
        }
    }
    return IPropertyCell::eventFilter(watched, event);
}

void CSingleLinePropertyCell::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
}

void CSingleLinePropertyCell::clearFocus()
{
    m_edit->clearFocus();
}

bool CSingleLinePropertyCell::holdsFocus() const
{
    return m_edit->focusWidget() != nullptr;
}

void CSingleLinePropertyCell::lineEditEditingFinished()
{
    if (m_edit->isReadOnly() || !m_version || !m_display)
        return;
    takeHeldValue();
    const QString text = m_edit->text();
    if (text == m_display->getDisplayValue(m_id, m_version))
        return;
    const QString simplified = text.simplified();
    commitValue(m_version, m_id, simplified);
    // The line shows what was stored, so finishing again stores nothing.
    const bool blocked = m_edit->blockSignals(true);
    m_edit->setText(simplified);
    m_edit->blockSignals(blocked);
    m_edit->setModified(false);
}

void CSingleLinePropertyCell::lineEditTextChanged(QString text)
{
    Q_UNUSED(text);
}

void CSingleLinePropertyCell::contextMenuRequested(QPoint pos)
{
    Q_UNUSED(pos);
    if (m_edit->isReadOnly() || !m_edit->isVisible() || !m_version || !m_version->valid())
        return;
    const QString value = chooseSuggestion("CSingleLinePropertyCell", m_display, m_id, m_version, m_label);
    if (value.isNull())
        return;
    takeHeldValue();
    m_edit->setText(withSuggestion(m_edit->text(), value));
    m_edit->setModified(true);
    lineEditEditingFinished();
}

// ---- multi-line editor ----

PropertyCellMultiLineWidget::PropertyCellMultiLineWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_edit(this)
{
    Q_UNUSED(name);
    setObjectName(QStringLiteral("PropertyCellMultiLineWidget"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_edit.setObjectName(QStringLiteral("EXIFEdit"));
    m_edit.setAcceptRichText(false);
    m_edit.setTabChangesFocus(true);
    m_edit.setTextInteractionFlags(Qt::TextEditorInteraction);
    m_edit.setLineWrapMode(QTextEdit::WidgetWidth);
    m_edit.setFocusPolicy(Qt::StrongFocus);
    m_edit.setFixedHeight(48);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(&m_edit);
    m_edit.installEventFilter(this);
}

bool PropertyCellMultiLineWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_edit)
        return QWidget::eventFilter(watched, event);
    m_commit = false;
    switch (event->type()) {
    case QEvent::FocusOut:
        m_commit = true;
        m_edit.clearFocus();
        editChanged();
        return false;
    case QEvent::FocusIn:
        return false;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_edit.clearFocus();
            m_commit = true;
            editChanged();
            return true;
        }
        return false;
    }
    default:
        event->setAccepted(false);
        return false;
    }
}

void PropertyCellMultiLineWidget::editChanged()
{
    if (m_commit && m_cell)
        m_cell->editFinished();
}

void PropertyCellMultiLineWidget::forceClearFocus()
{
    m_edit.clearFocus();
}

// ---- multi-line ----

CMultiLinePropertyCell::CMultiLinePropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent)
    : m_id(id), m_label(makeCaption(id, display, parent, Qt::AlignTop)),
      m_editor(new PropertyCellMultiLineWidget(parent)), m_panel(panelOf(parent)), m_display(display)
{
    m_editor->setCell(this);
    m_editor->hide();
    m_label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_label, &QWidget::customContextMenuRequested, this, &CMultiLinePropertyCell::contextMenuRequested);
}

CMultiLinePropertyCell::~CMultiLinePropertyCell()
{
    delete m_label;
    delete m_editor;
}

QWidget* CMultiLinePropertyCell::propertyWidget() const
{
    return m_label;
}

QWidget* CMultiLinePropertyCell::valueWidget() const
{
    return m_editor;
}

void CMultiLinePropertyCell::update(const IptcDataDisplay& display, const IptcDataValues& values)
{
    m_version = values.version;
    if (!values.version)
        m_readOnly = true;
    QTextEdit* edit = m_editor->textEdit();
    showCellValue(m_editor);
    if (edit->isReadOnly() != m_readOnly)
        edit->setReadOnly(m_readOnly);
    const QString text = display.displayValue(m_id, values);
    // As in the single-line cell: a value shown already stays, unless typing
    // left an undo history.
    if (m_shownValue == text && !edit->document()->isUndoAvailable() && edit->toPlainText() == text)
        return;
    m_shownValue = text;
    const bool blocked = edit->blockSignals(true);
    edit->setPlainText(text);
    edit->setToolTip(literalToolTip(text));
    edit->blockSignals(blocked);
}

void CMultiLinePropertyCell::clearFocus()
{
    m_editor->forceClearFocus();
}

void CMultiLinePropertyCell::editFinished()
{
    if (m_readOnly || !m_version || !m_display)
        return;
    const QString text = m_editor->textEdit()->toPlainText();
    if (text != m_display->getDisplayValue(m_id, m_version))
        commitValue(m_version, m_id, text);
}

void CMultiLinePropertyCell::contextMenuRequested(QPoint pos)
{
    Q_UNUSED(pos);
    if (m_readOnly || !m_editor->isVisible() || !m_version || !m_version->valid())
        return;
    const QString value = chooseSuggestion("CMultiLinePropertyCell", m_display, m_id, m_version, m_label);
    if (value.isNull())
        return;
    QTextEdit* edit = m_editor->textEdit();
    edit->setPlainText(withSuggestion(edit->toPlainText(), value));
    editFinished();
}

// ---- keywords ----

CKeywordPropertyCell::CKeywordPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent)
    : m_id(id), m_label(makeCaption(id, display, parent, Qt::AlignTop)),
      m_keywords(new KeywordSettingsWidget(id, parent)), m_panel(panelOf(parent)), m_display(display)
{
    m_keywords->setFixedHeight(60);
    m_keywords->setSingleVersion(true);
    m_keywords->hide();
    m_label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_label, &QWidget::customContextMenuRequested, this, &CKeywordPropertyCell::contextMenuRequested);
}

CKeywordPropertyCell::~CKeywordPropertyCell()
{
    delete m_label;
    delete m_keywords;
}

QWidget* CKeywordPropertyCell::propertyWidget() const
{
    return m_label;
}

QWidget* CKeywordPropertyCell::valueWidget() const
{
    return m_keywords;
}

void CKeywordPropertyCell::update(const IptcDataDisplay& display, const IptcDataValues& values)
{
    Q_UNUSED(display);
    const AssetPtr<VersionAsset>& version = values.version;
    m_version = version;
    showCellValue(m_keywords);
    if (version && values.keywordsRead) {
        m_keywords->showValues(version, values.keywords.value(m_id));
    } else if (version) {
        m_keywords->versionHover(version);
    } else {
        m_keywords->clearKeywordsFromEdit();
        m_readOnly = true;
    }
    if (m_keywords->textEdit()->isReadOnly() != m_readOnly)
        m_keywords->textEdit()->setReadOnly(m_readOnly);
}

void CKeywordPropertyCell::clearFocus()
{
    m_keywords->forceClearFocus();
}

void CKeywordPropertyCell::contextMenuRequested(QPoint pos)
{
    Q_UNUSED(pos);
    if (m_readOnly || !m_keywords->isVisible() || !m_version || !m_version->valid())
        return;
    const QString value = chooseSuggestion("CKeywordPropertyCell", m_display, m_id, m_version, m_label);
    if (value.isNull())
        return;
    // The editor leaves out a keyword the version holds already.
    m_keywords->addKeyword(value);
}

// ---- date and time ----

CDateTimePropertyCell::CDateTimePropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent)
    : m_id(id), m_label(makeCaption(id, display, parent, Qt::AlignVCenter)), m_edit(new QDateTimeEdit(parent)),
      m_panel(panelOf(parent)), m_display(display)
{
    m_label->setFixedHeight(16);
    const QString format = globals && !globals->dateFormat.isEmpty() ? globals->dateFormat.toQString()
                                                                      : QStringLiteral("yyyy-MM-dd h:mm:ss a");
    m_edit->setDisplayFormat(format);
    // Stored dates are clock times as written; the editor shows them so.
    m_edit->setTimeSpec(Qt::UTC);
    m_edit->setMinimumDate(QDate(1000, 1, 1));
    m_edit->setToolTip(QString());
    m_edit->setFixedHeight(16);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit->setFocusPolicy(Qt::StrongFocus);
    m_edit->hide();
    connect(m_edit, &QDateTimeEdit::editingFinished, this, &CDateTimePropertyCell::dateTimeEditingFinished);
}

CDateTimePropertyCell::~CDateTimePropertyCell()
{
    delete m_label;
    delete m_edit;
}

QWidget* CDateTimePropertyCell::propertyWidget() const
{
    return m_label;
}

QWidget* CDateTimePropertyCell::valueWidget() const
{
    return m_edit;
}

namespace {

QDateTime storedDate(const QString& raw)
{
    if (raw.trimmed().isEmpty())
        return QDateTime();
    const QDateTime parsed = BModulator::toQDateTime(BString(raw));
    return parsed.isValid() ? QDateTime(parsed.date(), parsed.time(), Qt::UTC) : QDateTime();
}

} // namespace

void CDateTimePropertyCell::update(const IptcDataDisplay& display, const IptcDataValues& values)
{
    m_version = values.version;
    if (!values.version) {
        m_edit->hide();
        m_edit->setReadOnly(true);
        return;
    }
    const bool blocked = m_edit->blockSignals(true);
    showCellValue(m_edit);
    const QString raw = display.unModulatedValue(m_id, values);
    const QDateTime stored = storedDate(raw);
    const QDateTime date = stored.isValid() ? stored : m_edit->minimumDateTime();
    const QString toolTip = stored.isValid() ? literalToolTip(raw) : trCell("Date and Time are not set");
    if (m_edit->dateTime() != date)
        m_edit->setDateTime(date);
    if (m_edit->toolTip() != toolTip)
        m_edit->setToolTip(toolTip);
    m_edit->blockSignals(blocked);
}

void CDateTimePropertyCell::setReadOnly(bool readOnly)
{
    // A spin box restyles itself on every call.
    if (m_edit->isReadOnly() != readOnly)
        m_edit->setReadOnly(readOnly);
}

void CDateTimePropertyCell::clearFocus()
{
    m_edit->clearFocus();
}

void CDateTimePropertyCell::dateTimeEditingFinished()
{
    if (m_edit->isReadOnly() || !m_version || !m_display)
        return;
    const QString raw = m_display->getUnModulatedDisplayValue(m_id, m_version);
    if (!storedDate(raw).isValid() && m_edit->dateTime() == m_edit->minimumDateTime())
        return;
    m_edit->setToolTip(QString());
    const QString text = BModulator::toSQLDate(m_edit->dateTime()).toQString();
    if (text.left(19) != raw.left(19))
        commitValue(m_version, m_id, text);
}

// ---- lens combo ----

CComboPropertyCell::CComboPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent)
    : m_id(id), m_label(makeCaption(id, display, parent, Qt::AlignVCenter)), m_combo(new QComboBox(parent)),
      m_panel(panelOf(parent)), m_display(display)
{
    m_combo->setFixedHeight(20);
    m_combo->setMinimumContentsLength(25);
    m_combo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_combo->setFocusPolicy(Qt::StrongFocus);
    m_combo->hide();
    connect(m_combo, SIGNAL(highlighted(QString)), this, SLOT(comboCurrentHighlightedChanged(QString)));
    connect(m_combo, SIGNAL(currentIndexChanged(QString)), this, SLOT(comboCurrentIndexChanged(QString)));
}

CComboPropertyCell::~CComboPropertyCell()
{
    delete m_label;
    delete m_combo;
}

QWidget* CComboPropertyCell::propertyWidget() const
{
    return m_label;
}

QWidget* CComboPropertyCell::valueWidget() const
{
    return m_combo;
}

void CComboPropertyCell::update(const IptcDataDisplay& display, const IptcDataValues& values)
{
    m_version = values.version;
    const bool blocked = m_combo->blockSignals(true);
    if (values.version) {
        const QString lens = display.displayValue(m_id, values);
        // The list is made again on the next highlight, for this version's
        // camera; a combo holding just the stored lens keeps it.
        if (m_combo->count() != 1 || m_combo->itemText(0) != lens) {
            m_combo->clear();
            m_combo->addItem(lens);
            m_combo->setItemData(0, literalToolTip(lens), Qt::ToolTipRole);
        }
        showCellValue(m_combo);
        m_needsList = true;
    } else {
        m_combo->clear();
        m_combo->addItem(QString());
        m_combo->hide();
        m_readOnly = true;
    }
    m_combo->blockSignals(blocked);
}

void CComboPropertyCell::clearFocus()
{
    m_combo->clearFocus();
}

void CComboPropertyCell::comboCurrentHighlightedChanged(QString text)
{
    Q_UNUSED(text);
    if (!m_needsList)
        return;
    m_needsList = false;
    if (m_readOnly || !m_version || !m_display || m_id != QLatin1String("lens"))
        return;
    LensDB* lenses = globals ? globals->lensDB : nullptr;
    if (!lenses)
        return;
    const bool blocked = m_combo->blockSignals(true);
    const BString make(m_display->getDisplayValue(QStringLiteral("TIFFTAG_MAKE"), m_version));
    const BString model(m_display->getDisplayValue(QStringLiteral("TIFFTAG_MODEL"), m_version));
    BString menuMake;
    BString menuModel;
    lenses->getMenuMakeModel(make, model, menuMake, menuModel);
    QStringList names;
    lenses->getLensesForCamera(names, menuMake, menuModel);
    for (const QString& name : names) {
        m_combo->addItem(name);
        m_combo->setItemData(m_combo->count() - 1, literalToolTip(name), Qt::ToolTipRole);
    }
    m_combo->blockSignals(blocked);
}

void CComboPropertyCell::comboCurrentIndexChanged(QString text)
{
    if (m_readOnly || !m_version || !m_display)
        return;
    if (text == m_display->getDisplayValue(m_id, m_version))
        return;
    const bool blocked = m_combo->blockSignals(true);
    commitValue(m_version, m_id, text);
    m_combo->blockSignals(blocked);
}

// ---- button rows ----

CButtonRowPropertyCell::CButtonRowPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent,
                                               const QList<ButtonFace>& faces)
    : m_id(id), m_label(makeCaption(id, display, parent, Qt::AlignVCenter)), m_row(new QWidget(parent)),
      m_panel(panelOf(parent)), m_display(display)
{
    auto* layout = new QHBoxLayout(m_row);
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString images = (globals ? globals->systemHome.toQString() : QString());
    for (int i = 0; i < faces.size(); ++i) {
        auto* button = new CIconButton(m_row);
        button->setIconSize(QSize(14, 14));
        button->setFixedSize(14, 14);
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty("ID", i);
        QString toolTip = QCoreApplication::translate("IPropertyCell", faces.at(i).toolTip);
        if (toolTip.contains(QLatin1String("%1")))
            toolTip = toolTip.arg(i);
        button->setToolTip(toolTip);
        m_offIcons.append(new QIcon(images + QLatin1String(faces.at(i).off)));
        m_onIcons.append(new QIcon(images + QLatin1String(faces.at(i).on)));
        m_lit.append(false);
        button->setIcon(*m_offIcons.last());
        connect(button, &QAbstractButton::clicked, this, &CButtonRowPropertyCell::clicked);
        layout->addWidget(button);
        m_buttons.append(button);
    }
    layout->addStretch(100);
    m_row->setFixedHeight(16);
    m_row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_row->hide();
}

CButtonRowPropertyCell::~CButtonRowPropertyCell()
{
    delete m_label;
    delete m_row;
    qDeleteAll(m_offIcons);
    qDeleteAll(m_onIcons);
}

QWidget* CButtonRowPropertyCell::propertyWidget() const
{
    return m_label;
}

QWidget* CButtonRowPropertyCell::valueWidget() const
{
    return m_row;
}

bool CButtonRowPropertyCell::lit(int id) const
{
    return id >= 0 && id < m_lit.size() && m_lit.at(id);
}

int CButtonRowPropertyCell::shownValue(const IptcDataDisplay& display, const IptcDataValues& values) const
{
    return display.unModulatedValue(m_id, values).toInt();
}

void CButtonRowPropertyCell::showValue(int value)
{
    const bool blocked = m_row->blockSignals(true);
    for (int i = 0; i < m_buttons.size(); ++i) {
        // The no-stars button of the rating row keeps its one face.
        const bool on = lights(i, value);
        if (m_lit.at(i) == on)
            continue;
        m_lit[i] = on;
        m_buttons.at(i)->setIcon(on ? *m_onIcons.at(i) : *m_offIcons.at(i));
    }
    m_row->blockSignals(blocked);
}

void CButtonRowPropertyCell::update(const IptcDataDisplay& display, const IptcDataValues& values)
{
    m_version = values.version;
    showCellValue(m_row);
    if (values.version) {
        showValue(shownValue(display, values));
    } else {
        showValue(0);
        m_readOnly = true;
    }
}

void CButtonRowPropertyCell::clicked(bool checked)
{
    Q_UNUSED(checked);
    if (m_readOnly || !m_version || !m_display || !sender())
        return;
    const int id = sender()->property("ID").toInt();
    if (id == m_display->getUnModulatedDisplayValue(m_id, m_version).toInt())
        return;
    showValue(id);
    commitValue(m_version, m_id, id);
}

CRatingPropertyCell::CRatingPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent)
    : CButtonRowPropertyCell(id, display, parent,
                             {{"Rate %1 star(s)", "/images/action-star0-on.svg", "/images/action-star0-on.svg"},
                              {"Rate %1 star(s)", "/images/star_off.svg", "/images/star_on.svg"},
                              {"Rate %1 star(s)", "/images/star_off.svg", "/images/star_on.svg"},
                              {"Rate %1 star(s)", "/images/star_off.svg", "/images/star_on.svg"},
                              {"Rate %1 star(s)", "/images/star_off.svg", "/images/star_on.svg"},
                              {"Rate %1 star(s)", "/images/star_off.svg", "/images/star_on.svg"}})
{
}

int CRatingPropertyCell::shownValue(const IptcDataDisplay& display, const IptcDataValues& values) const
{
    return display.displayValue(m_id, values).toInt();
}

CLabelControlPropertyCell::CLabelControlPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent)
    : CButtonRowPropertyCell(id, display, parent,
                             {{"Label: None", "/images/filter-nolabel.svg", "/images/filter-nolabel-on.svg"},
                              {"Label: Red", "/images/filter-red.svg", "/images/filter-red-on.svg"},
                              {"Label: Yellow", "/images/filter-yellow.svg", "/images/filter-yellow-on.svg"},
                              {"Label: Green", "/images/filter-green.svg", "/images/filter-green-on.svg"},
                              {"Label: Blue", "/images/filter-blue.svg", "/images/filter-blue-on.svg"},
                              {"Label: Purple", "/images/filter-purple.svg", "/images/filter-purple-on.svg"}})
{
}

CTagControlPropertyCell::CTagControlPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent)
    : CButtonRowPropertyCell(id, display, parent,
                             {{"Clear Flag", "/images/action-pick-clear-off.svg", "/images/action-pick-clear.svg"},
                              {"Flag as Pick", "/images/action-pick-off.svg", "/images/action-pick-on.svg"},
                              {"Flag as Reject", "/images/action-reject-off.svg", "/images/action-reject-on.svg"}})
{
}
