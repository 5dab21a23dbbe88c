// The four pages of the slideshow settings panel: timing, frame and
// background, title, and metadata caption. Each form class builds its
// widgets on a page, names them, and links a few widgets' enabled state to
// their page's check boxes; the values, the ranges that follow the settings
// and the handlers belong to the panel.
#pragma once

class CColorWell;
class CPositionGrid;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSlider;
class QSpacerItem;
class QSpinBox;
class QVBoxLayout;
class QWidget;

class Ui_SlideshowPlayback
{
public:
    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);

    QVBoxLayout* vboxLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QSpacerItem* spacerItem = nullptr;
    QSpacerItem* spacerItem1 = nullptr;
    QCheckBox* chkAutoAdvance = nullptr;
    QLabel* label = nullptr;
    QSlider* sldrSlideDuration = nullptr;
    QDoubleSpinBox* txtSlideDuration = nullptr;
    QCheckBox* chkTransitionEffect = nullptr;
    QLabel* label_3 = nullptr;
    QComboBox* cbbxTransition = nullptr;
    QLabel* label_2 = nullptr;
    QSlider* sldrTransitionDuration = nullptr;
    QDoubleSpinBox* txtTransitionDuration = nullptr;
};

class Ui_SlideshowLayout
{
public:
    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);

    QVBoxLayout* vboxLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QSpacerItem* spacerItem = nullptr;
    QSpacerItem* spacerItem1 = nullptr;
    QCheckBox* chkFrame = nullptr;
    CColorWell* clrFrame = nullptr;
    QLabel* label = nullptr;
    QSlider* sldrFrameWidth = nullptr;
    QSpinBox* txtFrameWidth = nullptr;
    QLabel* label_2 = nullptr;
    QSlider* sldrFrameHeight = nullptr;
    QSpinBox* txtFrameHeight = nullptr;
    QFrame* line = nullptr;
    QLabel* chkBackground = nullptr;
    CColorWell* clrBackground = nullptr;
    QLabel* label_Left = nullptr;
    QSlider* sldrBackgroundLeft = nullptr;
    QSpinBox* txtBackgroundLeft = nullptr;
    QLabel* label_4 = nullptr;
    QSlider* sldrBackgroundRight = nullptr;
    QSpinBox* txtBackgroundRight = nullptr;
    QLabel* label_6 = nullptr;
    QSlider* sldrBackgroundTop = nullptr;
    QSpinBox* txtBackgroundTop = nullptr;
    QLabel* label_5 = nullptr;
    QSlider* sldrBackgroundBottom = nullptr;
    QSpinBox* txtBackgroundBottom = nullptr;
    QCheckBox* chkShowGuides = nullptr;
};

class Ui_SlideshowTitle
{
public:
    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);

    QVBoxLayout* vboxLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QSpacerItem* spacerItem = nullptr;
    QSpacerItem* spacerItem1 = nullptr;
    QSpacerItem* spacerItem2 = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QCheckBox* chkTitle = nullptr;
    QLabel* label = nullptr;
    CPositionGrid* positionGrid = nullptr;
    QCheckBox* chkInset = nullptr;
    QPushButton* btnFont = nullptr;
    CColorWell* clrColor = nullptr;
    QLineEdit* txtTitle = nullptr;
};

class Ui_SlideshowExif
{
public:
    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);

    QVBoxLayout* vboxLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QSpacerItem* spacerItem = nullptr;
    QSpacerItem* spacerItem1 = nullptr;
    QVBoxLayout* vboxLayout1 = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QVBoxLayout* vboxLayout2 = nullptr;
    QCheckBox* chkExif = nullptr;
    QLabel* label = nullptr;
    CPositionGrid* positionGrid = nullptr;
    QCheckBox* chkInset = nullptr;
    QPushButton* btnFont = nullptr;
    CColorWell* clrColor = nullptr;
    QListView* listView = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnRemove = nullptr;
};

namespace Ui {
class SlideshowPlayback : public Ui_SlideshowPlayback {};
class SlideshowLayout : public Ui_SlideshowLayout {};
class SlideshowTitle : public Ui_SlideshowTitle {};
class SlideshowExif : public Ui_SlideshowExif {};
} // namespace Ui
