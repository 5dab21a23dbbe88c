// The tone-curve editor of the curves tool form: one curve per channel
// (master, red, green, blue) with its input and output levels and gamma,
// drawn over the hot version's live histogram. Mouse gestures, the form's
// buttons and its point editors become settings changes of the version's
// current layer; the widget shows a change only when the version reports
// it, so undo and the image's point tools update it the same way.
//
// With m_edit off the widget is a display-only histogram: grid and bars
// fill it, without curves, markers or margin.
//
// The picture is drawn into two 258x258 layers (grid and histogram; curves
// and points) that are redrawn only when their content changes and scaled
// to the widget when painted.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/assets/AssetRequestor.h"

#include <QImage>
#include <QWidget>

class HistogramAsset;
class OptionChangeList;
class OptionList;
class QPainter;
class VersionAsset;

class CurvesWidget : public QWidget, public AssetRequestor
{
    Q_OBJECT
    Q_PROPERTY(bool m_edit READ edit WRITE setEdit DESIGNABLE true)
    Q_PROPERTY(bool m_big READ big WRITE setBig DESIGNABLE true)

public:
    enum CurvesType { after = 0, before = 1, linear = 2 };
    Q_ENUM(CurvesType)

    static constexpr int kChannels = 4;
    static constexpr int kMaxPoints = 20;
    static constexpr int kLayerSize = 258;

    // One channel set of the curve options, read from a layer's list.
    struct Curves
    {
        int n[kChannels];
        int x[kChannels][kMaxPoints];
        int y[kChannels][kMaxPoints];
        int ilo[kChannels];
        int ihi[kChannels];
        int olo[kChannels];
        int ohi[kChannels];
        float gamma[kChannels];

        // Absent options read as their defaults.
        void read(const OptionList& options);
    };

    CurvesWidget(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CurvesWidget() override;

    bool edit() const { return m_edit; }
    void setEdit(bool on) { m_edit = on; }
    bool big() const { return m_big; }
    void setBig(bool on) { m_big = on; }

    int channel() const { return m_channel; }
    int dragIndex() const { return m_dragIndex; }
    int selectedPoint() const { return m_selectedPoint; }
    int cursorMode() const { return m_cursorMode; }
    CurvesType type() const { return m_type; }
    int curvesStep() const { return m_curvesStep; }
    const AssetPtr<VersionAsset>& version() const { return m_version; }
    const AssetPtr<HistogramAsset>& histogram() const { return m_histogram; }
    const QImage& background() const { return m_background; }
    const QImage& curveLayer() const { return m_curveLayer; }

    // Refreshes the form's point editors; nothing when `update` is false.
    void status(bool update);
    void setType(CurvesType type);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    virtual QSize maximumSizeHint() const;
    virtual bool optionsAboutToChange(OptionChangeList& list, bool flag);
    virtual bool optionEnable(OptionChangeList& list, bool flag);

    void assetComplete(const BaseAssetPtr& asset, int error) override;
    void assetChanged(const BaseAssetPtr& asset) override;

    void drawBG(QPainter& painter);
    void drawCurves();
    void drawHistogram(QPainter& painter);

public slots:
    void modeChanged(int channel);
    void buttonDeletePoint();
    void buttonResetAll();
    void buttonReset();
    void buttonClickWhite();
    void buttonClickGrey();
    void buttonClickBlack();
    void curvesDropper();
    void changeHistogramType(int index);
    void autoContrast();
    void inValChanged();
    void outValChanged();
    void hotnessChanged(const AssetPtr<VersionAsset>& version);
    void hotnessChangedAWhileAgo(const AssetPtr<VersionAsset>& version);
    void copyCurvesToClipboard();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum Commit : unsigned {
        CommitPoints = 1,    // x, y
        CommitCount = 2,     // n
        CommitIlo = 4,
        CommitIhi = 8,
        CommitOlo = 16,
        CommitOhi = 32,
        CommitGamma = 64,
        CommitCurvesOn = 128,
        CommitEdited = 256,  // optionchanged, hasSettings
    };
    // The current layer's curves after waiting for the version and its
    // settings; false without a version, a current layer or its list.
    bool readCurrent(Curves& curves);
    // Pushes one settings change of the current layer holding the options
    // named by `what`, taken from `curves`.
    void commit(const Curves& curves, unsigned what, const QString& text);
    // A pointer position as raw graph input and output (0..65536 across).
    void rawPosition(const QPoint& pos, int& u, int& v) const;
    // A raw position through the channel's levels.
    static int throughLevels(int raw, int low, int high);
    void startPointTool(int mode, bool focus);
    // The current channel, or all four, back to the diagonal.
    void resetChannels(bool all);
    void redrawBackground();
    template <typename T>
    T* formChild(const char* name) const;

    bool m_edit = false;
    bool m_big = false;
    CurvesType m_type = after;
    int m_channel = 0;
    int m_dragIndex = 0;
    int m_selectedPoint = 0;
    int m_cursorMode = 0;
    AssetPtr<VersionAsset> m_version;
    AssetPtr<HistogramAsset> m_histogram;
    int m_curvesStep = 0;
    bool m_rerunHistogram = false;
    bool m_initialised = false;

    QImage m_background;
    QImage m_curveLayer;
    QImage m_scaledBackground;
    QImage m_scaledCurveLayer;
    bool m_curveLayerChanged = false;
};

// A curves widget of another scale that draws nothing and ignores every
// event; forms may still name it.
class logCurvesWidget : public QWidget
{
    Q_OBJECT

public:
    logCurvesWidget(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    QSize sizeHint() const override { return QSize(0, 0); }
    QSize minimumSizeHint() const override { return QSize(100, 100); }
    virtual QSize maximumSizeHint() const { return QSize(300, 300); }

public slots:
    void buttonReset() {}
    void buttonResetAll() {}
    void buttonClickWhite() {}
    void buttonClickGrey() {}
    void buttonClickBlack() {}
};
