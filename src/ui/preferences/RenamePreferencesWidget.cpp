#include "ui/preferences/RenamePreferencesWidget.h"

#include "ui/base/ModalRunner.h"
#include "ui/dialogs/AddRenameFormat.h"
#include "ui/output/naming/RenameFormatModel.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>

namespace PreferencesTables {

void setUpTable(QTableView* table)
{
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setShowGrid(true);
    table->setGridStyle(Qt::DotLine);
    table->setWordWrap(false);
    table->setCornerButtonEnabled(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionsClickable(false);
    table->verticalHeader()->hide();
}

void removeCurrentRow(QTableView* table)
{
    const QModelIndex current = table->currentIndex();
    QAbstractItemModel* model = table->model();
    if (!model || !current.isValid() || current.row() < 0 || current.column() < 0)
        return;
    const int row = current.row();
    model->removeRows(row, 1, QModelIndex());
    table->setCurrentIndex(model->index(row, 0));
}

} // namespace PreferencesTables

void Ui::RenamePreferencesWidget::setupUi(QWidget* form)
{
    const auto tr = [](const char* text) { return QCoreApplication::translate("RenamePreferencesWidget", text); };
    form->setObjectName(QStringLiteral("RenamePreferencesWidget"));
    form->resize(377, 315);
    form->setWindowTitle(tr("Renaming Format Settings"));
    auto* outer = new QVBoxLayout(form);
    outer->setObjectName(QStringLiteral("verticalLayout_2"));
    m_renameFormatGroup = new QGroupBox(tr("Renaming Formats"), form);
    m_renameFormatGroup->setObjectName(QStringLiteral("m_renameFormatGroup"));
    outer->addWidget(m_renameFormatGroup);
    auto* column = new QVBoxLayout(m_renameFormatGroup);
    column->setObjectName(QStringLiteral("verticalLayout"));
    formatTableView = new QTableView(m_renameFormatGroup);
    formatTableView->setObjectName(QStringLiteral("formatTableView"));
    column->addWidget(formatTableView);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    addFormatButton = new QPushButton(tr("New format..."), m_renameFormatGroup);
    addFormatButton->setObjectName(QStringLiteral("addFormatButton"));
    removeFormatButton = new QPushButton(tr("Remove Current"), m_renameFormatGroup);
    removeFormatButton->setObjectName(QStringLiteral("removeFormatButton"));
    buttons->addWidget(addFormatButton);
    buttons->addWidget(removeFormatButton);
    column->addLayout(buttons);
}

RenamePreferencesWidget::RenamePreferencesWidget(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setupUi(this);
    if (name)
        setObjectName(QString::fromLatin1(name));
    PreferencesTables::setUpTable(formatTableView);
    m_model = new RenameFormatModel();
    formatTableView->setModel(m_model);
    formatTableView->resizeColumnsToContents();
    formatTableView->resizeRowsToContents();
    connect(addFormatButton, &QPushButton::clicked, this, &RenamePreferencesWidget::addRenameFormat);
    connect(removeFormatButton, &QPushButton::clicked, this, &RenamePreferencesWidget::removeRenameFormat);
}

RenamePreferencesWidget::~RenamePreferencesWidget()
{
    formatTableView->setModel(nullptr);
    delete m_model;
}

void RenamePreferencesWidget::saveSettings()
{
    m_model->saveChanges();
}

void RenamePreferencesWidget::addRenameFormat()
{
    AddRenameFormat dialog(nullptr);
    if (ModalRunner::current().exec(dialog) == QDialog::Accepted)
        m_model->addRenameFormat(dialog.formatName_edit->text(), dialog.format_edit->text());
}

void RenamePreferencesWidget::removeRenameFormat()
{
    PreferencesTables::removeCurrentRow(formatTableView);
}
