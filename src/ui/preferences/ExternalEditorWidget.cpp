#include "ui/preferences/ExternalEditorWidget.h"

#include "color/OutputColorSpaces.h"
#include "core/state/Globals.h"
#include "ui/base/ModalRunner.h"
#include "ui/widgets/CIconButton.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* externalEditorPaneLabel(const QString& name, const QString& text, QWidget* parent, bool right)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    if (right)
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

ExternalEditorWidget::ExternalEditorWidget(QWidget* parent)
    : ExternalEditorWidget(parent, ExternalEditor::instance(), ExternalEditor::defaultEditors())
{
}

void Ui_ExternalEditorUi::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("ExternalEditorUi", text); };
    form->setObjectName(QStringLiteral("ExternalEditorUi"));
    form->resize(460, 368);
    auto* outer = new QVBoxLayout(form);
    auto* grid = new QGridLayout();
    outer->addLayout(grid);
    outer->addStretch(1);

    cbbEditor = new QComboBox(form);
    cbbEditor->setObjectName(QStringLiteral("cbbEditor"));
    cbbEditor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnChoose = new QPushButton(tr("Choose..."), form);
    btnChoose->setObjectName(QStringLiteral("btnChoose"));
    btnClear = new CIconButton(form);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setIcon(QIcon((globals ? globals->systemHome.toQString() : QString()) +
                            QStringLiteral("/images/floatClose.svg")));
    btnClear->setIconSize(QSize(13, 13));
    btnClear->setToolTip(tr("Remove Editor"));
    cbbFileFormat = new QComboBox(form);
    cbbFileFormat->setObjectName(QStringLiteral("cbbFileFormat"));
    cbbFileFormat->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cbbFileFormat->addItems({tr("TIFF (8-bit)"), tr("TIFF (16-bit)")});
    spinDpi = new QSpinBox(form);
    spinDpi->setObjectName(QStringLiteral("spinDpi"));
    spinDpi->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinDpi->setMaximumWidth(63);
    spinDpi->setRange(0, 10000);
    cbbColorSpace = new QComboBox(form);
    cbbColorSpace->setObjectName(QStringLiteral("cbbColorSpace"));
    cbbColorSpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (int i = 0; OutputColorSpaces::profilesDisplay[i] && *OutputColorSpaces::profilesDisplay[i]; ++i)
        cbbColorSpace->addItem(QString::fromUtf8(OutputColorSpaces::profilesDisplay[i]));

    grid->addWidget(externalEditorPaneLabel(QStringLiteral("label"), tr("Editor:"), form, true), 0, 0);
    grid->addWidget(cbbEditor, 0, 1);
    grid->addWidget(btnChoose, 0, 2, 1, 2);
    grid->addWidget(btnClear, 0, 4);
    grid->addWidget(externalEditorPaneLabel(QStringLiteral("label_2"), tr("File Format:"), form, true), 1, 0);
    grid->addWidget(cbbFileFormat, 1, 1);
    grid->addWidget(spinDpi, 1, 2);
    grid->addWidget(externalEditorPaneLabel(QStringLiteral("label_3"), tr("dpi"), form, false), 1, 3);
    grid->addWidget(externalEditorPaneLabel(QStringLiteral("label_4"), tr("Color Space:"), form, true), 2, 0);
    grid->addWidget(cbbColorSpace, 2, 1);
}

ExternalEditorWidget::ExternalEditorWidget(QWidget* parent, ExternalEditor& registry,
                                           const QList<ExternalEditor::EditorData>& defaultEditors)
    : QWidget(parent), m_registry(registry), m_defaultEditors(defaultEditors)
{
    setupUi(this);

    // The editor list: the current editor, the installed well-known ones, "Choose...".
    cbbEditor->addItem(QString());
    cbbEditor->insertSeparator(cbbEditor->count());
    if (!m_defaultEditors.isEmpty()) {
        m_defaultEditorsStart = cbbEditor->count();
        for (const ExternalEditor::EditorData& each : m_defaultEditors)
            cbbEditor->addItem(ExternalEditor::displayName(each));
        cbbEditor->insertSeparator(cbbEditor->count());
    }
    m_chooseRow = cbbEditor->count();
    cbbEditor->addItem(tr("Choose..."));

    connect(btnChoose, &QPushButton::clicked, this, [this] { on_btnChoose_clicked(); });
    connect(cbbEditor, QOverload<int>::of(&QComboBox::activated), this, &ExternalEditorWidget::on_cbbEditor_activated);
    connect(btnClear, &CIconButton::clicked, this, &ExternalEditorWidget::on_btnClear_clicked);
}

ExternalEditorWidget::~ExternalEditorWidget() = default;

void ExternalEditorWidget::loadSettings()
{
    m_editor = m_registry.editor();
    m_settings = m_registry.settings();
    {
        const QSignalBlocker formatHold(cbbFileFormat);
        const QSignalBlocker spaceHold(cbbColorSpace);
        cbbFileFormat->setCurrentIndex(m_settings.fileFormat == 1 ? 0 : 1);
        cbbColorSpace->setCurrentIndex(m_settings.colorSpace);
        spinDpi->setValue(m_settings.dpi);
    }
    updateEditorCombo();
}

void ExternalEditorWidget::updateEditorCombo()
{
    const QSignalBlocker hold(cbbEditor);
    cbbEditor->setItemText(0, m_editor.applicationPath.isEmpty() ? QString() : ExternalEditor::displayName(m_editor));
    cbbEditor->setCurrentIndex(0);
}

void ExternalEditorWidget::on_btnChoose_clicked()
{
    on_btnChoose_clicked(false);
}

void ExternalEditorWidget::on_btnChoose_clicked(bool bResetCombo)
{
    const QString chosen = ModalRunner::current().chooseFile(parentWidget(), tr("Select External Editor"), QString(),
                                                             tr("Applications (*.desktop);;Programs (*)"));
    if (!chosen.isEmpty() && QFileInfo::exists(chosen)) {
        const QString identifier = ExternalEditor::identifierFromPath(chosen);
        // A desktop entry is used through its program, which must exist.
        const QString program =
            chosen.endsWith(QLatin1String(".desktop")) ? ExternalEditor::pathFromIdentifier(identifier) : chosen;
        if (!identifier.isEmpty() && QFileInfo(program).isExecutable() && !QFileInfo(program).isDir()) {
            m_editor.applicationPath = program;
            m_editor.identifier = identifier;
            updateEditorCombo();
            return;
        }
        qDebug().noquote() << "ExternalEditorWidget::on_btnChoose_clicked: not a program or an entry with one:"
                           << chosen;
    }
    if (bResetCombo) {
        const QSignalBlocker hold(cbbEditor);
        cbbEditor->setCurrentIndex(0);
    }
}

void ExternalEditorWidget::on_cbbEditor_activated(int nIndex)
{
    if (nIndex == m_chooseRow)
        on_btnChoose_clicked(true);
    else if (nIndex == 0 && cbbEditor->itemText(0).isEmpty())
        m_editor = ExternalEditor::EditorData();
}

void ExternalEditorWidget::on_btnClear_clicked()
{
    m_editor = ExternalEditor::EditorData();
    updateEditorCombo();
}

void ExternalEditorWidget::saveSettings()
{
    m_settings.fileFormat = cbbFileFormat->currentIndex() != 0 ? 2 : 1;
    const int space = cbbColorSpace->currentIndex();
    m_settings.colorSpace = space >= 0 && space < cbbColorSpace->count() ? space : 0;
    m_settings.dpi = std::clamp(spinDpi->value(), 1, 20000);
    m_registry.setSettings(m_settings);
    m_registry.saveEditor();

    const int row = cbbEditor->currentIndex();
    if (row != 0 && m_defaultEditorsStart >= 0) {
        const int pick = row - m_defaultEditorsStart;
        if (pick >= 0 && pick < m_defaultEditors.size())
            m_editor = m_defaultEditors.at(pick);
    }
    m_registry.setEditor(m_editor);
    m_registry.saveEditor();
}
