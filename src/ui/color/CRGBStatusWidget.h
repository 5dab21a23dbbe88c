// The pixel readout of the status strip: the image position under the
// pointer over the hot version and the colour of the rendered pixel there,
// with a swatch showing that colour as the monitor shows it. It reads the
// tiles the viewer renders and never renders pixels itself; a popup on the
// swatch chooses the format, the sample size, the gamma and the sampled step.
#pragma once

#include "library/versions/VersionAsset.h"
#include "pipe/engine/StackTile.h"
#include "pipe/engine/TileStack.h"
#include "tasks/assets/AssetRequestor.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointF>
#include <QSharedPointer>
#include <QWidget>

#include <memory>

class ICCTransform;

class BImage;
class CColorWell;
class QAction;
class QActionGroup;
class QMenu;

namespace Ui {

// The readout's form: one row of position, swatch and four captioned values.
class RGBStatus
{
public:
    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);

    QGridLayout* gridLayout = nullptr;
    QLabel* imageStatus = nullptr;
    CColorWell* colorWell = nullptr;
    QLabel* labelR = nullptr;
    QLabel* label_RVal = nullptr;
    QLabel* labelG = nullptr;
    QLabel* label_GVal = nullptr;
    QLabel* labelB = nullptr;
    QLabel* label_BVal = nullptr;
    QLabel* labelL = nullptr;
    QLabel* label_LVal = nullptr;
};

} // namespace Ui

class CRGBStatusWidget : public QWidget, public Ui::RGBStatus, public AssetRequestor
{
    Q_OBJECT

public:
    // The numbers are stored in the preferences and carried by the menu's
    // actions.
    enum eDisplayFormat { e8Bit = 0, e16Bit = 1, ePercent = 2 };
    enum eSampleSize { e1x1 = 0, e3x3 = 1, e5x5 = 2 };
    enum eSourceStep { eCameraSpace = 0, eLab = 1, eWorkingSpace = 2 };
    enum eGamma { eLinear = 0, eSRGB = 1 };

    explicit CRGBStatusWidget(QWidget* parent = nullptr);
    ~CRGBStatusWidget() override;

    void assetComplete(const BaseAssetPtr& asset, int error) override;

    // The step sampled for a source choice: just before the camera colours
    // become the working space for the camera space, the last (-1) for Lab,
    // else just before the conversion to the monitor.
    static int sourceFilterStep(eSourceStep step);
    // Shows the source choice when `advanced` or while it is not the working
    // space.
    void configureMenu(bool advanced);

    // The swatch's menu of choices, made when first asked for.
    QMenu* menu();
    int hoverX() const { return m_x; }
    int hoverY() const { return m_y; }
    // The pipe step read, -1 for the last.
    int sampledStep();

signals:
    // The sample under the pointer: 16-bit components and their luminance.
    void rgbHover(int r, int g, int b, int l);

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> version);
    void hotnessChangedAWhileAgo(AssetPtr<VersionAsset> version);
    void mouseHover(DbID id, QPointF pos);
    void showPopup();
    void showAdvancedPopup();
    void setSampleSize(eSampleSize size);
    void setSampleSize(QAction* action);
    void setDisplayFormat(eDisplayFormat format);
    void setDisplayFormat(QAction* action);
    void setSourceStep(eSourceStep step);
    void setSourceStep(QAction* action);
    void setGamma(eGamma gamma);
    void setGamma(QAction* action);
    void updateUi();

private:
    void buildMenu();
    // The R, G and B values' colours.
    void tintValues();
    void release();
    void popupAt();
    void resolveFilterStep();
    // The swatch's transform from `source` to the monitor's profile, kept
    // between moves and made again only when the source or the monitor
    // profile asked for changes; null without a monitor profile.
    ICCTransform* swatchTransform(const QString& source);

    AssetPtr<VersionAsset> m_version;
    AssetPtr<TileStack> m_stack;
    AssetPtr<StackTile> m_tile;
    BaseAssetPtr m_settingsAsset;
    int m_x = -1;
    int m_y = -1;
    int m_displayFormat = e8Bit;
    int m_sampleSize = e5x5;
    int m_sourceStep = eWorkingSpace;
    int m_gamma = eSRGB;
    int m_filterStep = -1;
    bool m_filterStepKnown = false;
    QMenu* m_menu = nullptr;
    QActionGroup* m_formatGroup = nullptr;
    QActionGroup* m_sizeGroup = nullptr;
    QActionGroup* m_sourceGroup = nullptr;
    QActionGroup* m_gammaGroup = nullptr;
    std::unique_ptr<BImage> m_pixel;
    QSharedPointer<ICCTransform> m_swatchTransform;
    // The source and the monitor profile asked for when the transform was
    // looked up, and whether that look-up returned.
    QString m_swatchNames[2];
    bool m_swatchKnown = false;
    // Whether the value labels are headed L, a, b (true) or R, G, B, L.
    int m_labHeadings = -1;
};
