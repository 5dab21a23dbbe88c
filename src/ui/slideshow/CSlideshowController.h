// Runs a workspace's slideshow: collects the versions to show (the
// selection, or everything the browser shows), keeps the current slide (A)
// and the next one (B) loaded with their frames prepared at display size,
// advances on a timer or by key, shows the same slides full screen on
// request, and owns the settings and their file. It answers the plain image
// views through IImageController; the renderer paints for it.
#pragma once

#include "tasks/assets/AssetRequestor.h"
#include "ui/slideshow/CSlideshowSettings.h"
#include "ui/frame/IImageController.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class CBasicImageView;
class CSlideshowController;
class CSlideshowRenderer;
class CSlideshowSettingsView;
class QFont;
class SelectionList;
class ThumbView;
class VersionAsset;
class ViewImage;
class ViewImageAsset;

// One slide: a version, its renderer for display, its oriented image rect
// and its quarter turns.
class CSlideshowImgData
{
public:
    explicit CSlideshowImgData(CSlideshowController* controller);
    ~CSlideshowImgData();
    CSlideshowImgData(const CSlideshowImgData&) = delete;
    CSlideshowImgData& operator=(const CSlideshowImgData&) = delete;

    // Loads the version (null empties the slide). A version whose row,
    // master or reader fails leaves the slide empty.
    void setVersion(const AssetPtr<VersionAsset>& version);
    // Takes over `other`'s loaded version with its frames, then lets
    // `other` load `version`.
    void swapAndSetVersion(CSlideshowImgData& other, const AssetPtr<VersionAsset>& version);

    const AssetPtr<VersionAsset>& version() const { return m_version; }
    ViewImage* viewImage() const { return m_viewImage; }
    const QRect& rect() const { return m_rect; }
    int orientation() const { return m_orientation; }

private:
    // Withdraws the controller's interest in the held version and drops it.
    void release();
    // Withdraws the controller's interest in a version and its settings,
    // unless the other slide holds it.
    void withdrawInterest(const AssetPtr<VersionAsset>& version);
    static ViewImage* makeViewImage(CSlideshowController* controller);

    CSlideshowController* m_controller;
    AssetPtr<VersionAsset> m_version;
    ViewImage* m_viewImage;
    QRect m_rect;
    int m_orientation = 0;
};

class CSlideshowController : public QObject, public AssetRequestor, public IImageController
{
    Q_OBJECT
public:
    // The base priority of the slides' renderers, and the frame cost up to
    // which they render the natural pyramid level at once.
    static constexpr int kViewPriority = 170000;
    static constexpr double kFrameCostLimit = 10000.0;
    // The shortest slide the timer runs, so that a zero or tiny slide time
    // cannot load slides back to back on the GUI thread.
    static constexpr int kMinimumIntervalMs = 100;

    explicit CSlideshowController(QObject* parent = nullptr);
    ~CSlideshowController() override;

    // The timer interval for a slide time in seconds: rounded to the
    // millisecond, at least kMinimumIntervalMs.
    static int intervalFor(double seconds);

    virtual void setImageView(CBasicImageView* view);
    virtual CBasicImageView* createImageView(QWidget* parent);
    virtual CSlideshowSettingsView* createSettingsView(QWidget* parent);
    virtual void setSelectionList(SelectionList* list);
    virtual void setThumbView(ThumbView* view);
    virtual void setVersionList(QList<AssetPtr<VersionAsset>>& versions);
    virtual void nextImage();
    virtual void prevImage();
    virtual double zoom(CSlideshowImgData& slide);
    virtual QSize imageSize(AssetPtr<VersionAsset> version);
    virtual void startShow();
    virtual void stopShow();
    virtual bool isPlaying();
    virtual void setFullScreen(bool on);
    virtual bool isFullScreen();
    virtual CBasicImageView* fullScreenView();
    virtual CSlideshowSettings* settings();
    virtual bool saveSettings(const QString& path);
    virtual bool loadSettings(const QString& path);
    virtual QRect imageViewRect();
    virtual QRect frameRect();
    virtual QRect padRect();
    virtual QRect textRect(const QString& text, const QFont& font, CSlideshowSettings::ePosition position, bool inset);
    virtual QRect scaledImageRect();
    virtual QRect scaledImageRect(CSlideshowImgData& slide);
    virtual void framePainted();

    // IImageController
    CBasicImageView* imageView() override;
    ViewImageAsset* viewImageAsset() override;
    AssetPtr<VersionAsset> versionAsset() override;
    ViewImage* viewImage() override;
    double zoom() override;
    QSize imageSize() override;
    void viewResized() override;
    IImageRenderer* imageRenderer() override;

    void assetComplete(const BaseAssetPtr& asset, int error) override;
    void assetChanged(const BaseAssetPtr& asset) override;

    // For the views and tests: what the show holds now.
    const QList<AssetPtr<VersionAsset>>& versions() const { return m_versions; }
    int index() const { return m_index; }
    const CSlideshowImgData& slideA() const { return m_slideA; }
    const CSlideshowImgData& slideB() const { return m_slideB; }
    CBasicImageView* currentView() const { return m_currentView; }
    const QTimer& slideTimer() const { return m_timer; }
    bool isFramePainted() const { return m_framePainted; }
    // The settings file in the user data folder.
    static QString settingsPath();

signals:
    void slideShowStarted();
    void slideShowStopped();

public slots:
    virtual void updateImageList();
    virtual void startTransition();
    virtual void settingsUpdated();
    virtual void updateView();
    virtual void imageViewShown();
    virtual void imageViewHidden();

protected:
    virtual void setVersionA(const AssetPtr<VersionAsset>& version);
    virtual void setVersionB(const AssetPtr<VersionAsset>& version);
    virtual void setVersion(ViewImageAsset* asset, const AssetPtr<VersionAsset>& version);
    virtual int nextInc();
    virtual int prevInc();
    virtual void setupRoi();

private:
    friend class CSlideshowImgData;
    QSize currentViewSize() const;
    CSlideshowImgData& otherSlide(const CSlideshowImgData* slide);
    // Prepares the slide's frame at its fit zoom; whether it is complete.
    bool prepareSlide(CSlideshowImgData& slide);
    void startTimer();
    // After a change of slide: prepares and shows slide A, then slide B.
    void showChangedSlide();

    CSlideshowImgData m_slideA;
    CSlideshowImgData m_slideB;
    CBasicImageView* m_imageView = nullptr;
    CBasicImageView* m_currentView = nullptr;
    CBasicImageView* m_fullScreenView = nullptr;
    CSlideshowSettingsView* m_settingsView = nullptr;
    QPointer<SelectionList> m_selectionList;
    QPointer<ThumbView> m_thumbView;
    CSlideshowRenderer* m_renderer = nullptr;
    CSlideshowSettings m_settings;
    int m_playState = 0;
    bool m_fullScreen = false;
    QList<AssetPtr<VersionAsset>> m_versions;
    int m_index = 0;
    QTimer m_timer;
    bool m_framePainted = false;
};
