#include "python/SavePresetDialog.h"

#include "core/state/UserPrompt.h"
#include "python/PythonBaseParams.h"
#include "python/PythonParameterValue.h"
#include "python/SavePresetDialogForm.h"

#include <QIcon>

static void initPythonResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(hdr_python);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {
const char* const kFolderIcon = ":/resources/images/Open-16.png";
}

SavePresetDialog::SavePresetDialog(PythonBaseParams* params, QWidget* parent)
    : QDialog(parent, Qt::Sheet | Qt::WindowCloseButtonHint)
    , m_ui(std::make_unique<Ui_SavePresetDialog>())
    , m_params(params)
{
    initPythonResources();
    m_ui->setupUi(this);
    connect(m_ui->okPushButton, &QPushButton::clicked, this, &SavePresetDialog::onOKClicked);
    connect(m_ui->cancelPushButton, &QPushButton::clicked, this, &SavePresetDialog::onCancelClicked);
    connect(m_ui->optionsPushButton, &QPushButton::clicked, this, &SavePresetDialog::onOptionsClicked);
    showOptions(false);
    m_ui->treeWidget->setColumnCount(2);
    m_ui->treeWidget->setColumnWidth(0, 200);
    m_ui->treeWidget->setSelectionMode(QAbstractItemView::NoSelection);
    m_ui->labelincludes->setBuddy(m_ui->treeWidget);
    m_ui->label_1->setBuddy(m_ui->presetNameLineEdit);
    m_ui->labelAuthor->setBuddy(m_ui->authorLineEdit);
    m_ui->labelCopyright->setBuddy(m_ui->copyrightLineEdit);
    m_ui->labelDescription->setBuddy(m_ui->descriptionLineEdit);
}

SavePresetDialog::~SavePresetDialog() = default;

void SavePresetDialog::showOptions(bool shown)
{
    m_optionsShown = shown;
    setFixedSize(450, shown ? 350 : 100);
    for (QWidget* widget : {static_cast<QWidget*>(m_ui->labelAuthor), static_cast<QWidget*>(m_ui->authorLineEdit),
                            static_cast<QWidget*>(m_ui->labelCopyright), static_cast<QWidget*>(m_ui->copyrightLineEdit),
                            static_cast<QWidget*>(m_ui->labelDescription),
                            static_cast<QWidget*>(m_ui->descriptionLineEdit),
                            static_cast<QWidget*>(m_ui->labelincludes), static_cast<QWidget*>(m_ui->treeWidget)})
        widget->setVisible(shown);
    m_ui->optionsPushButton->setText(shown ? tr("&Options<<<") : tr("&Options>>>"));
    m_ui->optionsPushButton->setShortcut(QKeySequence(tr("Alt+O")));
}

void SavePresetDialog::onOptionsClicked()
{
    showOptions(!m_optionsShown);
    if (m_optionsShown)
        fillTree();
}

void SavePresetDialog::fillTree()
{
    m_ui->treeWidget->clear();
    PythonParameterRepository* root = m_params ? m_params->getParameterRepositoty() : nullptr;
    if (!root)
        return;
    const QString name = QString::fromStdWString(root->name());
    auto* top = new QTreeWidgetItem(QStringList() << name << name);
    top->setIcon(0, QIcon(QLatin1String(kFolderIcon)));
    addChildren(top, root);
    m_ui->treeWidget->addTopLevelItem(top);
    m_ui->treeWidget->expandAll();
}

void SavePresetDialog::addChildren(QTreeWidgetItem* item, PythonParameterRepository* repository)
{
    for (const auto& entry : repository->getparams()) {
        PythonParameterValue* child = entry.second;
        const QString name = QString::fromStdWString(child->name());
        auto* childItem = new QTreeWidgetItem(item);
        childItem->setText(0, name);
        if (auto* dictionary = dynamic_cast<PythonParameterRepository*>(child)) {
            childItem->setIcon(0, QIcon(QLatin1String(kFolderIcon)));
            addChildren(childItem, dictionary);
        } else {
            childItem->setText(1, name + QStringLiteral(": ") + QString::fromStdWString(child->value()));
        }
    }
}

void SavePresetDialog::onOKClicked()
{
    const QString title = tr("Zandrel HDR");
    const QString name = m_ui->presetNameLineEdit->text();
    if (name.isEmpty()) {
        UserPrompt::show(UserPrompt::Critical, title, tr("You must type a file name."));
        return;
    }
    // A typed name names a file in the preset folder, never a path.
    if (!PythonBaseParams::isPresetName(name)) {
        UserPrompt::show(UserPrompt::Critical, title,
                         tr("A preset name cannot contain \"/\" or \"\\\", start with a dot or hold control "
                            "characters."));
        return;
    }
    const QStringList properties = QStringList() << m_ui->authorLineEdit->text() << m_ui->copyrightLineEdit->text()
                                                 << m_ui->descriptionLineEdit->text();
    if (!m_params || !m_params->saveParamsToFile(name, properties)) {
        UserPrompt::show(UserPrompt::Critical, title, tr("The preset \"%1\" could not be saved.").arg(name));
        return;
    }
    emit saveFile(name);
    accept();
}

void SavePresetDialog::onCancelClicked()
{
    reject();
}
