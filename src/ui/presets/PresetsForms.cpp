#include "ui/presets/PresetsForms.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A small flat icon button of the panel's row, hidden until Manage mode.
QPushButton* presetsFormIconButton(QWidget* parent, const char* objectName)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFlat(true);
    button->setMaximumSize(18, 18);
    return button;
}

} // namespace

void Ui_PresetsWidget::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("PresetsWidget"));
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    treeView = new QTreeView(form);
    treeView->setObjectName(QStringLiteral("treeView"));
    treeView->setLineWidth(0);
    verticalLayout->addWidget(treeView);
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);
    btnAddFolder = presetsFormIconButton(form, "btnAddFolder");
    btnDelete = presetsFormIconButton(form, "btnDelete");
    btnView = presetsFormIconButton(form, "btnView");
    btnManage = new QPushButton(form);
    btnManage->setObjectName(QStringLiteral("btnManage"));
    btnManage->setCheckable(true);
    btnManage->setFocusPolicy(Qt::NoFocus);
    horizontalLayout->addWidget(btnAddFolder);
    horizontalLayout->addWidget(btnDelete);
    horizontalLayout->addWidget(btnView);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    horizontalLayout->addWidget(btnManage);
    verticalLayout->addLayout(horizontalLayout);
    retranslateUi(form);
}

void Ui_PresetsWidget::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QCoreApplication::translate("PresetsWidget", "Form"));
    btnAddFolder->setToolTip(QCoreApplication::translate("PresetsWidget", "Add Folder"));
    btnDelete->setToolTip(QCoreApplication::translate("PresetsWidget", "Delete"));
    btnView->setToolTip(QCoreApplication::translate("PresetsWidget", "View preset settings"));
    btnManage->setText(QCoreApplication::translate("PresetsWidget", "Manage"));
    btnManage->setToolTip(QCoreApplication::translate(
        "PresetsWidget", "Allows you to delete and organize presets by creating folders."));
}

void Ui_SettingsGridView::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("SettingsGridView"));
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    verticalLayout->addLayout(gridLayout, 100);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void Ui_SettingsTreeView::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("SettingsTreeView"));
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    verticalLayout->addLayout(gridLayout);
    treeView = new QTreeView(form);
    treeView->setObjectName(QStringLiteral("treeView"));
    gridLayout->addWidget(treeView, 0, 0, 1, 2);
}

void Ui_SettingsLayersView::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("SettingsLayersView"));
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_layerGroupBox = new QGroupBox(form);
    m_layerGroupBox->setObjectName(QStringLiteral("m_layerGroupBox"));
    verticalLayout->addWidget(m_layerGroupBox);
    gridLayout = new QGridLayout(m_layerGroupBox);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    QMargins margins = gridLayout->contentsMargins();
    margins.setTop(0);
    margins.setBottom(0);
    gridLayout->setContentsMargins(margins);
    retranslateUi(form);
}

void Ui_SettingsLayersView::retranslateUi(QWidget*)
{
    m_layerGroupBox->setTitle(QCoreApplication::translate("SettingsLayersView", "Adjustment Layers"));
}
