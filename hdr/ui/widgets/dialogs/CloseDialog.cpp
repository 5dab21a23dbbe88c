#include "ui/widgets/dialogs/CloseDialog.h"

#include "app/base/DesktopService.h"
#include "app/HDRFrame.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>

class Ui_CloseDialog
{
public:
    QGridLayout* gridLayout_2;
    QHBoxLayout* horizontalLayout_2;
    QLabel* label;
    QLabel* autoPreserveLabel;
    QScrollArea* scrollArea;
    QWidget* scrollAreaWidgetContents;
    QGridLayout* gridLayout;
    QCheckBox* imageSelectCheckBox;
    QLabel* label_2;
    QHBoxLayout* horizontalLayout;
    QPushButton* savePushButton;
    QPushButton* closePushButton;
    QPushButton* cancelPushButton;
    QPushButton* helpPushButton;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("CloseDialog"));
        dialog->resize(419, 230);
        dialog->setWindowTitle(QStringLiteral("Dialog"));
        gridLayout_2 = new QGridLayout(dialog);
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        horizontalLayout_2 = new QHBoxLayout;
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        label = new QLabel(QDialog::tr("Modified open documents to be saved:"), dialog);
        label->setObjectName(QStringLiteral("label"));
        horizontalLayout_2->addWidget(label, 1);
        autoPreserveLabel = new QLabel(dialog);
        autoPreserveLabel->setObjectName(QStringLiteral("autoPreserveLabel"));
        autoPreserveLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        horizontalLayout_2->addWidget(autoPreserveLabel, 1);
        gridLayout_2->addLayout(horizontalLayout_2, 0, 0, 1, 3);
        scrollArea = new QScrollArea(dialog);
        scrollArea->setObjectName(QStringLiteral("scrollArea"));
        scrollArea->setFrameShape(QFrame::WinPanel);
        scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scrollArea->setWidgetResizable(true);
        scrollAreaWidgetContents = new QWidget;
        scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        scrollAreaWidgetContents->setGeometry(0, 0, 380, 124);
        scrollAreaWidgetContents->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
        gridLayout = new QGridLayout(scrollAreaWidgetContents);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        const QMargins defaults = gridLayout->contentsMargins();
        gridLayout->setContentsMargins(3, 3, defaults.right(), defaults.bottom());
        imageSelectCheckBox = new QCheckBox(QDialog::tr("Image1"), scrollAreaWidgetContents);
        imageSelectCheckBox->setObjectName(QStringLiteral("imageSelectCheckBox"));
        imageSelectCheckBox->setChecked(true);
        gridLayout->addWidget(imageSelectCheckBox, 0, 0);
        gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
        scrollArea->setWidget(scrollAreaWidgetContents);
        gridLayout_2->addWidget(scrollArea, 1, 0, 1, 3);
        label_2 = new QLabel(QDialog::tr("Changes to unchecked documents will be lost."), dialog);
        label_2->setObjectName(QStringLiteral("label_2"));
        gridLayout_2->addWidget(label_2, 2, 0, 1, 3);
        gridLayout_2->addItem(new QSpacerItem(20, 7, QSizePolicy::Minimum, QSizePolicy::Fixed), 3, 0);
        horizontalLayout = new QHBoxLayout;
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        const auto button = [dialog](QString const& name, QString const& text) {
            auto* b = new QPushButton(text, dialog);
            b->setObjectName(name);
            b->setAutoDefault(false);
            return b;
        };
        savePushButton = button(QStringLiteral("savePushButton"), QDialog::tr("Save Selected"));
        closePushButton = button(QStringLiteral("closePushButton"), QDialog::tr("Close All"));
        cancelPushButton = button(QStringLiteral("cancelPushButton"), QDialog::tr("Cancel"));
        helpPushButton = button(QStringLiteral("helpPushButton"), QDialog::tr("Help"));
        helpPushButton->setDefault(true);
        horizontalLayout->addWidget(savePushButton);
        horizontalLayout->addWidget(closePushButton);
        horizontalLayout->addWidget(cancelPushButton);
        horizontalLayout->addWidget(helpPushButton);
        gridLayout_2->addLayout(horizontalLayout, 4, 0, 1, 3);
        QMetaObject::connectSlotsByName(dialog);
    }
};

CloseDialog::CloseDialog(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui_CloseDialog>())
{
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->setupUi(this);
    setWindowTitle(tr("Close All Files"));
    m_ui->autoPreserveLabel->clear();
}

CloseDialog::~CloseDialog() = default;

QString CloseDialog::getImageName() const
{
    return m_ui->imageSelectCheckBox->text();
}

QCheckBox* CloseDialog::imageCheckBox() const
{
    return m_ui->imageSelectCheckBox;
}

QPushButton* CloseDialog::button(QString const& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

void CloseDialog::closeEvent(QCloseEvent* event)
{
    // The window still closes; exec() then returns Rejected with the choice
    // as it was.
    event->accept();
}

void CloseDialog::on_imageSelectCheckBox_toggled(bool checked)
{
    imageSelected = checked;
}

void CloseDialog::on_savePushButton_clicked()
{
    closeChoice = imageSelected ? 0 : 1;
    accept();
}

void CloseDialog::on_closePushButton_clicked()
{
    closeChoice = 1;
    accept();
}

void CloseDialog::on_cancelPushButton_clicked()
{
    closeChoice = 2;
    accept();
}

void CloseDialog::on_helpPushButton_clicked()
{
    closeChoice = 3;
    const QUrl url = HDRFrame::helpUrl();
    if (url.isValid())
        DesktopService().openUrl(url);
}
