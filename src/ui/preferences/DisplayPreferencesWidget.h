// The "Display" page of the preferences: the preview background, clipping
// thresholds, the multi-image view's size, the EXIF viewer's metadata set,
// the date format and eight display switches, stored through the global
// state's setters when the dialog saves.
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QSpinBox;
class QToolButton;

// The page's form: its widgets, their names and texts.
class Ui_DisplayPreferencesWidget
{
public:
    QFrame* m_imageSwatch = nullptr;
    QToolButton* m_imageButton = nullptr;
    QSpinBox* m_shadowWarn = nullptr;
    QSpinBox* m_highlightWarn = nullptr;
    QSpinBox* m_maxImages = nullptr;
    QComboBox* m_exifToolIptcDataSetcomboBox = nullptr;
    QComboBox* m_dateFormatCombo = nullptr;
    QCheckBox* m_metadataViewerUpdatesOnMouseOver = nullptr;
    QCheckBox* m_magRound = nullptr;
    QCheckBox* m_altRowColor = nullptr;
    QCheckBox* m_smallUI = nullptr;
    QCheckBox* m_maintainZoomWhenSwitchingImages = nullptr;
    QCheckBox* m_doImageViewZoomAnimation = nullptr;
    QCheckBox* m_doOnlyShowHighQualityPreviews = nullptr;
    QCheckBox* m_alwaysDisplayFilename = nullptr;

    void setupUi(QWidget* form);
};

class DisplayPreferencesWidget : public QWidget, public Ui_DisplayPreferencesWidget
{
    Q_OBJECT

public:
    explicit DisplayPreferencesWidget(QWidget* parent, const char* name = nullptr,
                                      Qt::WindowFlags flags = Qt::WindowFlags());
    ~DisplayPreferencesWidget() override;

    void loadSettings();
    void saveSettings();

    // What the page needs of the metadata-set manager, which lives in a
    // layer above it and installs this when it is made. Used only while the
    // global state holds a manager.
    struct MetadataSets
    {
        std::function<QStringList()> names;       // the sets' names in the manager's order
        std::function<void()> preferencesChanged; // tells the set controller
    };
    static void installMetadataSets(MetadataSets sets);

    QColor swatchColor() const;

public slots:
    virtual void doImageColor();

private:
    void setSwatchColor(const QColor& color);
};
