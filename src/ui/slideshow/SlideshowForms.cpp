#include "ui/slideshow/SlideshowForms.h"

#include "ui/widgets/CColorWell.h"
#include "ui/widgets/CPositionGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMetaObject>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

void slideshowFormStart(QWidget* page, const char* name, int width, int height)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QLatin1String(name));
    page->resize(width, height);
}

QLabel* slideshowLabel(QWidget* page, const char* name)
{
    auto* label = new QLabel(page);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QCheckBox* slideshowCheck(QWidget* page, const char* name)
{
    auto* box = new QCheckBox(page);
    box->setObjectName(QLatin1String(name));
    return box;
}

QSlider* slideshowSlider(QWidget* page, const char* name)
{
    auto* slider = new QSlider(Qt::Horizontal, page);
    slider->setObjectName(QLatin1String(name));
    slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return slider;
}

void slideshowNumberBox(QAbstractSpinBox* box, const char* name)
{
    box->setObjectName(QLatin1String(name));
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    box->setFixedSize(48, 20);
    box->setCursor(Qt::IBeamCursor);
    box->setAcceptDrops(true);
}

QDoubleSpinBox* slideshowSeconds(QWidget* page, const char* name)
{
    auto* box = new QDoubleSpinBox(page);
    slideshowNumberBox(box, name);
    box->setRange(0.0, 30.0);
    box->setSingleStep(0.1);
    box->setDecimals(2);
    box->setFocusPolicy(Qt::ClickFocus);
    return box;
}

QSpinBox* slideshowPixels(QWidget* page, const char* name, int maximum)
{
    auto* box = new QSpinBox(page);
    slideshowNumberBox(box, name);
    box->setRange(0, maximum);
    box->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

CColorWell* slideshowWell(QWidget* page, const char* name)
{
    auto* well = new CColorWell(page);
    well->setObjectName(QLatin1String(name));
    well->setMaximumSize(20, 20);
    return well;
}

CPositionGrid* slideshowGrid(QWidget* page)
{
    auto* grid = new CPositionGrid(page);
    grid->setObjectName(QStringLiteral("positionGrid"));
    return grid;
}

QPushButton* slideshowButton(QWidget* page, const char* name)
{
    auto* button = new QPushButton(page);
    button->setObjectName(QLatin1String(name));
    return button;
}

// The fixed 8-pixel column that indents the rows under a check box.
QSpacerItem* slideshowIndent(QGridLayout* grid, int row)
{
    auto* spacer = new QSpacerItem(8, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    grid->addItem(spacer, row, 0);
    return spacer;
}

QGridLayout* slideshowGridLayout(QWidget* page, QVBoxLayout*& vbox, int horizontal, int vertical)
{
    vbox = new QVBoxLayout(page);
    vbox->setObjectName(QStringLiteral("vboxLayout"));
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    if (horizontal >= 0)
        grid->setHorizontalSpacing(horizontal);
    if (vertical >= 0)
        grid->setVerticalSpacing(vertical);
    vbox->addLayout(grid);
    return grid;
}

void slideshowEnableWith(QCheckBox* box, std::initializer_list<QWidget*> widgets)
{
    for (QWidget* widget : widgets)
        QObject::connect(box, &QCheckBox::toggled, widget, &QWidget::setEnabled);
}

void slideshowWellTexts(CColorWell* well, const char* context)
{
    well->setToolTip(QCoreApplication::translate(context, "Color Well. Select an adjustment color."));
    well->setWhatsThis(QCoreApplication::translate(context, "The Color Well lets you choose an adjustment color."));
}

void slideshowGridTexts(CPositionGrid* grid, const char* context)
{
    grid->setToolTip(QCoreApplication::translate(context, "Position Grid"));
    grid->setWhatsThis(QCoreApplication::translate(context, "The Position Grid widget lets you choose one of nine positions."));
}

} // namespace

// ---- SlideshowPlayback ----

void Ui_SlideshowPlayback::setupUi(QWidget* page)
{
    slideshowFormStart(page, "SlideshowPlayback", 238, 68);
    gridLayout = slideshowGridLayout(page, vboxLayout, 7, 6);
    chkAutoAdvance = slideshowCheck(page, "chkAutoAdvance");
    gridLayout->addWidget(chkAutoAdvance, 0, 0, 1, 3);
    spacerItem = slideshowIndent(gridLayout, 1);
    label = slideshowLabel(page, "label");
    gridLayout->addWidget(label, 1, 1);
    sldrSlideDuration = slideshowSlider(page, "sldrSlideDuration");
    gridLayout->addWidget(sldrSlideDuration, 1, 2);
    txtSlideDuration = slideshowSeconds(page, "txtSlideDuration");
    gridLayout->addWidget(txtSlideDuration, 1, 3);
    chkTransitionEffect = slideshowCheck(page, "chkTransitionEffect");
    gridLayout->addWidget(chkTransitionEffect, 2, 0, 1, 3);
    spacerItem1 = slideshowIndent(gridLayout, 3);
    label_3 = slideshowLabel(page, "label_3");
    gridLayout->addWidget(label_3, 3, 1);
    cbbxTransition = new QComboBox(page);
    cbbxTransition->setObjectName(QStringLiteral("cbbxTransition"));
    cbbxTransition->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    gridLayout->addWidget(cbbxTransition, 3, 2, 1, 2);
    label_2 = slideshowLabel(page, "label_2");
    gridLayout->addWidget(label_2, 4, 1);
    sldrTransitionDuration = slideshowSlider(page, "sldrTransitionDuration");
    gridLayout->addWidget(sldrTransitionDuration, 4, 2);
    txtTransitionDuration = slideshowSeconds(page, "txtTransitionDuration");
    gridLayout->addWidget(txtTransitionDuration, 4, 3);
    // Nothing draws transitions: their controls are made, and never shown.
    for (QWidget* hidden : std::initializer_list<QWidget*>{chkTransitionEffect, label_3, cbbxTransition, label_2,
                                                            sldrTransitionDuration, txtTransitionDuration})
        hidden->setVisible(false);

    retranslateUi(page);
    slideshowEnableWith(chkAutoAdvance, {sldrSlideDuration, label});
    slideshowEnableWith(chkTransitionEffect, {label_3, cbbxTransition, label_2, sldrTransitionDuration});
    QMetaObject::connectSlotsByName(page);
}

void Ui_SlideshowPlayback::retranslateUi(QWidget*)
{
    const char* const context = "SlideshowPlayback";
    chkAutoAdvance->setText(QCoreApplication::translate(context, "Auto Advance"));
    label->setText(QCoreApplication::translate(context, "Duration"));
    chkTransitionEffect->setText(QCoreApplication::translate(context, "Transition Effect"));
    label_3->setText(QCoreApplication::translate(context, "Transition"));
    label_2->setText(QCoreApplication::translate(context, "Duration"));
}

// ---- SlideshowLayout ----

void Ui_SlideshowLayout::setupUi(QWidget* page)
{
    slideshowFormStart(page, "SlideshowLayout", 244, 352);
    gridLayout = slideshowGridLayout(page, vboxLayout, 7, 6);
    chkFrame = slideshowCheck(page, "chkFrame");
    chkFrame->setFocusPolicy(Qt::StrongFocus);
    gridLayout->addWidget(chkFrame, 0, 0, 1, 3);
    clrFrame = slideshowWell(page, "clrFrame");
    gridLayout->addWidget(clrFrame, 0, 3);
    spacerItem = slideshowIndent(gridLayout, 1);
    label = slideshowLabel(page, "label");
    gridLayout->addWidget(label, 1, 1);
    sldrFrameWidth = slideshowSlider(page, "sldrFrameWidth");
    sldrFrameWidth->setFocusPolicy(Qt::StrongFocus);
    gridLayout->addWidget(sldrFrameWidth, 1, 2);
    txtFrameWidth = slideshowPixels(page, "txtFrameWidth", 99);
    gridLayout->addWidget(txtFrameWidth, 1, 3);
    label_2 = slideshowLabel(page, "label_2");
    gridLayout->addWidget(label_2, 2, 1);
    sldrFrameHeight = slideshowSlider(page, "sldrFrameHeight");
    sldrFrameHeight->setFocusPolicy(Qt::StrongFocus);
    gridLayout->addWidget(sldrFrameHeight, 2, 2);
    txtFrameHeight = slideshowPixels(page, "txtFrameHeight", 99);
    gridLayout->addWidget(txtFrameHeight, 2, 3);
    line = new QFrame(page);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setMaximumHeight(1);
    line->setStyleSheet(QStringLiteral("background-color:#141414"));
    gridLayout->addWidget(line, 3, 0, 1, 4);
    chkBackground = new QLabel(page);
    chkBackground->setObjectName(QStringLiteral("chkBackground"));
    chkBackground->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    gridLayout->addWidget(chkBackground, 4, 0, 1, 3);
    clrBackground = slideshowWell(page, "clrBackground");
    gridLayout->addWidget(clrBackground, 4, 3);
    spacerItem1 = slideshowIndent(gridLayout, 5);
    struct PadRow
    {
        QLabel** label;
        const char* labelName;
        QSlider** slider;
        const char* sliderName;
        QSpinBox** box;
        const char* boxName;
    } rows[] = {{&label_Left, "label_Left", &sldrBackgroundLeft, "sldrBackgroundLeft", &txtBackgroundLeft, "txtBackgroundLeft"},
                {&label_4, "label_4", &sldrBackgroundRight, "sldrBackgroundRight", &txtBackgroundRight, "txtBackgroundRight"},
                {&label_6, "label_6", &sldrBackgroundTop, "sldrBackgroundTop", &txtBackgroundTop, "txtBackgroundTop"},
                {&label_5, "label_5", &sldrBackgroundBottom, "sldrBackgroundBottom", &txtBackgroundBottom,
                 "txtBackgroundBottom"}};
    int row = 5;
    for (const PadRow& pad : rows) {
        *pad.label = slideshowLabel(page, pad.labelName);
        gridLayout->addWidget(*pad.label, row, 1);
        *pad.slider = slideshowSlider(page, pad.sliderName);
        (*pad.slider)->setRange(0, 300);
        (*pad.slider)->setFocusPolicy(Qt::StrongFocus);
        gridLayout->addWidget(*pad.slider, row, 2);
        *pad.box = slideshowPixels(page, pad.boxName, 300);
        gridLayout->addWidget(*pad.box, row, 3);
        ++row;
    }
    chkShowGuides = slideshowCheck(page, "chkShowGuides");
    chkShowGuides->setFocusPolicy(Qt::StrongFocus);
    gridLayout->addWidget(chkShowGuides, 9, 1, 1, 2);

    QWidget::setTabOrder(chkFrame, sldrFrameWidth);
    QWidget::setTabOrder(sldrFrameWidth, txtFrameWidth);
    QWidget::setTabOrder(txtFrameWidth, sldrFrameHeight);
    QWidget::setTabOrder(sldrFrameHeight, txtFrameHeight);
    QWidget::setTabOrder(txtFrameHeight, sldrBackgroundLeft);
    QWidget::setTabOrder(sldrBackgroundLeft, txtBackgroundLeft);
    QWidget::setTabOrder(txtBackgroundLeft, sldrBackgroundRight);
    QWidget::setTabOrder(sldrBackgroundRight, txtBackgroundRight);
    QWidget::setTabOrder(txtBackgroundRight, sldrBackgroundTop);
    QWidget::setTabOrder(sldrBackgroundTop, txtBackgroundTop);
    QWidget::setTabOrder(txtBackgroundTop, sldrBackgroundBottom);
    QWidget::setTabOrder(sldrBackgroundBottom, txtBackgroundBottom);
    QWidget::setTabOrder(txtBackgroundBottom, chkShowGuides);

    retranslateUi(page);
    slideshowEnableWith(chkFrame, {label, sldrFrameWidth, label_2, sldrFrameHeight});
    QMetaObject::connectSlotsByName(page);
}

void Ui_SlideshowLayout::retranslateUi(QWidget*)
{
    const char* const context = "SlideshowLayout";
    chkFrame->setText(QCoreApplication::translate(context, "Frame"));
    label->setText(QCoreApplication::translate(context, "Width"));
    label_2->setText(QCoreApplication::translate(context, "Height"));
    chkBackground->setText(QCoreApplication::translate(context, "Background"));
    label_Left->setText(QCoreApplication::translate(context, "Left"));
    label_4->setText(QCoreApplication::translate(context, "Right"));
    label_6->setText(QCoreApplication::translate(context, "Top"));
    label_5->setText(QCoreApplication::translate(context, "Bottom"));
    chkShowGuides->setText(QCoreApplication::translate(context, "Show Guides"));
    slideshowWellTexts(clrFrame, context);
    slideshowWellTexts(clrBackground, context);
}

// ---- SlideshowTitle ----

void Ui_SlideshowTitle::setupUi(QWidget* page)
{
    slideshowFormStart(page, "SlideshowTitle", 236, 144);
    gridLayout = slideshowGridLayout(page, vboxLayout, 7, 1);
    chkTitle = slideshowCheck(page, "chkTitle");
    chkTitle->setFocusPolicy(Qt::StrongFocus);
    gridLayout->addWidget(chkTitle, 0, 0, 1, 2);
    label = slideshowLabel(page, "label");
    gridLayout->addWidget(label, 0, 2);
    positionGrid = slideshowGrid(page);
    gridLayout->addWidget(positionGrid, 0, 3, 2, 1);
    spacerItem = new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(spacerItem, 0, 4, 2, 1);
    spacerItem1 = slideshowIndent(gridLayout, 1);
    chkInset = slideshowCheck(page, "chkInset");
    chkInset->setFocusPolicy(Qt::StrongFocus);
    gridLayout->addWidget(chkInset, 1, 1);
    hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    btnFont = slideshowButton(page, "btnFont");
    btnFont->setFocusPolicy(Qt::StrongFocus);
    hboxLayout->addWidget(btnFont);
    clrColor = slideshowWell(page, "clrColor");
    hboxLayout->addWidget(clrColor);
    gridLayout->addLayout(hboxLayout, 2, 1, 1, 2);
    spacerItem2 = new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(spacerItem2, 2, 3, 1, 2);
    txtTitle = new QLineEdit(page);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    txtTitle->setFocusPolicy(Qt::StrongFocus);
    gridLayout->addWidget(txtTitle, 3, 1, 1, 4);

    retranslateUi(page);
    slideshowEnableWith(chkTitle, {chkInset, label, btnFont, txtTitle, positionGrid});
    QMetaObject::connectSlotsByName(page);
}

void Ui_SlideshowTitle::retranslateUi(QWidget*)
{
    const char* const context = "SlideshowTitle";
    chkTitle->setText(QCoreApplication::translate(context, "Title"));
    label->setText(QCoreApplication::translate(context, "Position"));
    chkInset->setText(QCoreApplication::translate(context, "Inset"));
    btnFont->setText(QCoreApplication::translate(context, "Font"));
    slideshowWellTexts(clrColor, context);
    slideshowGridTexts(positionGrid, context);
}

// ---- SlideshowExif ----

void Ui_SlideshowExif::setupUi(QWidget* page)
{
    slideshowFormStart(page, "SlideshowExif", 232, 227);
    gridLayout = slideshowGridLayout(page, vboxLayout, -1, -1);
    chkExif = slideshowCheck(page, "chkExif");
    chkExif->setFocusPolicy(Qt::StrongFocus);
    gridLayout->addWidget(chkExif, 0, 0, 1, 2);
    label = slideshowLabel(page, "label");
    gridLayout->addWidget(label, 0, 2);
    positionGrid = slideshowGrid(page);
    gridLayout->addWidget(positionGrid, 0, 3, 3, 2);
    spacerItem = slideshowIndent(gridLayout, 1);
    vboxLayout1 = new QVBoxLayout();
    vboxLayout1->setObjectName(QStringLiteral("vboxLayout1"));
    vboxLayout1->setSpacing(3);
    chkInset = slideshowCheck(page, "chkInset");
    chkInset->setFocusPolicy(Qt::StrongFocus);
    vboxLayout1->addWidget(chkInset);
    hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    btnFont = slideshowButton(page, "btnFont");
    btnFont->setFocusPolicy(Qt::StrongFocus);
    hboxLayout->addWidget(btnFont);
    clrColor = slideshowWell(page, "clrColor");
    hboxLayout->addWidget(clrColor);
    vboxLayout1->addLayout(hboxLayout);
    gridLayout->addLayout(vboxLayout1, 1, 1, 2, 2);
    listView = new QListView(page);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    listView->setMaximumSize(160, 130);
    listView->setFocusPolicy(Qt::StrongFocus);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->setDragEnabled(true);
    listView->setAlternatingRowColors(false);
    listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView->setTextElideMode(Qt::ElideLeft);
    gridLayout->addWidget(listView, 3, 1, 3, 3);
    spacerItem1 = new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Expanding);
    gridLayout->addItem(spacerItem1, 3, 4);
    vboxLayout2 = new QVBoxLayout();
    vboxLayout2->setObjectName(QStringLiteral("vboxLayout2"));
    btnAdd = slideshowButton(page, "btnAdd");
    btnRemove = slideshowButton(page, "btnRemove");
    for (QPushButton* button : {btnAdd, btnRemove}) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMaximumSize(20, 20);
        // The program's sheet gives push buttons a minimum width.
        button->setStyleSheet(QStringLiteral("QPushButton { min-width: 0px; min-height: 0px; padding: 0px; }"));
        button->setFocusPolicy(Qt::StrongFocus);
        vboxLayout2->addWidget(button);
    }
    gridLayout->addLayout(vboxLayout2, 5, 4);

    retranslateUi(page);
    slideshowEnableWith(chkExif, {chkInset, label, positionGrid, btnFont, listView, btnAdd, btnRemove});
    QMetaObject::connectSlotsByName(page);
}

void Ui_SlideshowExif::retranslateUi(QWidget*)
{
    const char* const context = "SlideshowExif";
    chkExif->setText(QCoreApplication::translate(context, "EXIF"));
    label->setText(QCoreApplication::translate(context, "Position"));
    chkInset->setText(QCoreApplication::translate(context, "Inset"));
    btnFont->setText(QCoreApplication::translate(context, "Font"));
    btnAdd->setText(QCoreApplication::translate(context, "+"));
    btnRemove->setText(QCoreApplication::translate(context, "-"));
    slideshowWellTexts(clrColor, context);
    slideshowGridTexts(positionGrid, context);
}
