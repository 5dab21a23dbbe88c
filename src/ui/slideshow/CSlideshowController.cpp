#include "ui/slideshow/CSlideshowController.h"

#include "commands/selection/SelectionList.h"
#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "core/scribe/CXMPVurivodiDiziru.h"
#include "core/state/Globals.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "library/versions/VersionAsset.h"
#include "options/OptionList.h"
#include "pipe/engine/TileStack.h"
#include "pipe/view/ViewImage.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "tasks/store/AssetManager.h"
#include "tasks/threads/AutoUser.h"
#include "tasks/threads/GuiRequestor.h"
#include "ui/base/ScreenGeometry.h"
#include "ui/filter/FilterEntry.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/slideshow/CSlideshowRenderer.h"
#include "ui/slideshow/CSlideshowSettingsView.h"
#include "ui/slideshow/SlideshowGeometry.h"
#include "ui/slideshow/CBasicImageView.h"

#include <QDebug>
#include <QFile>
#include <QFontMetrics>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace {

// A settings file is a few kilobytes; anything far larger is not one, and
// reading it whole would only cost memory.
constexpr qint64 kMaxSlideshowSettingsBytes = 1 << 20;

const char* const kSlideshowNamespace = "SlideshowSettings";
const char* const kSlideshowPrefix = "Slideshow";

// Waits on the GUI thread for an asset; whether it ended valid. The user
// keeps the asset in use until the caller is done with it.
bool slideshowWaitValid(const BaseAssetPtr& asset, AutoUser& user, const char* what, const DbID& id)
{
    if (!asset) {
        qWarning() << "CSlideshowImgData::setVersion - Error: no" << what << "for version" << id;
        return false;
    }
    const int error = GuiRequestor::instance()->blockGui(asset, user, nullptr);
    if (error != 0 || !asset->valid()) {
        qWarning() << "CSlideshowImgData::setVersion - Error: the" << what << "of version" << id
                   << "failed with" << error;
        return false;
    }
    return true;
}

} // namespace

// ---- CSlideshowImgData ----

CSlideshowImgData::CSlideshowImgData(CSlideshowController* controller)
    : m_controller(controller), m_viewImage(makeViewImage(controller))
{
}

CSlideshowImgData::~CSlideshowImgData()
{
    release();
    m_viewImage->delayedDelete();
}

ViewImage* CSlideshowImgData::makeViewImage(CSlideshowController* controller)
{
    auto* view = new ViewImage;
    view->setBasePriority(CSlideshowController::kViewPriority);
    view->setCostThreshold(CSlideshowController::kFrameCostLimit);
    QObject::connect(view, &ViewImage::betterFrameAvailable, controller, &CSlideshowController::updateView);
    return view;
}

void CSlideshowImgData::withdrawInterest(const AssetPtr<VersionAsset>& version)
{
    // The other slide may show the same version (a list rebuilt around
    // it): its interest stays.
    if (m_controller->otherSlide(this).version().get() == version.get())
        return;
    m_controller->removeAsset(BaseAssetPtr(version.get()));
    if (version->hasSettingsAsset())
        m_controller->removeAsset(BaseAssetPtr(version->settingsAsset().get()));
}

void CSlideshowImgData::release()
{
    if (!m_version)
        return;
    withdrawInterest(m_version);
    // The renderer holds the version by a plain pointer: it lets go first.
    m_viewImage->setVersion(nullptr);
    m_version = AssetPtr<VersionAsset>();
    m_rect = QRect();
    m_orientation = 0;
}

void CSlideshowImgData::setVersion(const AssetPtr<VersionAsset>& version)
{
    release();
    if (!version)
        return;
    const BaseAssetPtr versionAsset(version.get());
    withdrawInterest(version);
    const AssetPtr<SettingsAsset> settingsAsset = version->settingsAsset();

    const DbID id = version->id();
    AutoUser versionUser, masterUser, readerUser, settingsUser;
    if (!slideshowWaitValid(versionAsset, versionUser, "row", id))
        return;
    const AssetPtr<ImageMasterAsset> master(version->imageMaster());
    if (!slideshowWaitValid(BaseAssetPtr(master.get()), masterUser, "master", id))
        return;
    if (!slideshowWaitValid(master->cameraReaderAsset(), readerUser, "camera reader", id))
        return;
    // The reader parses the file with the metadata: a truncated or corrupt
    // file fails there.
    AutoUser metadataUser;
    if (!slideshowWaitValid(master->exifAsset(), metadataUser, "metadata", id))
        return;
    if (!master->fileExists.load()) {
        qWarning() << "CSlideshowImgData::setVersion - Error: the file of version" << id << "is missing";
        return;
    }
    if (!slideshowWaitValid(BaseAssetPtr(settingsAsset.get()), settingsUser, "settings", id))
        return;

    const AssetPtr<TileStack> stack = version->tileStack(0);
    const QSize size = stack ? stack->size() : QSize();
    int turns = 0;
    {
        SettingsDataLocker locker(settingsAsset.get());
        const SettingsLayer* base = settingsAsset->settings.layerByID(Settings::kBaseLayerId);
        bool ok = false;
        const int value = base && base->options ? base->options->getInt(QStringLiteral("autorotate"), 0, ok) : 0;
        turns = ok ? value : 0;
    }
    m_version = version;
    m_orientation = turns;
    m_rect = QRect(QPoint(0, 0), size.isValid() ? size : QSize(0, 0));
    const int quarter = ((turns % 4) + 4) % 4;
    if (quarter == 1 || quarter == 3)
        m_rect.setSize(m_rect.size().transposed());
    if (m_controller->otherSlide(this).version().get() != version.get()) {
        m_controller->addAsset(versionAsset, 0);
        m_controller->addAsset(BaseAssetPtr(settingsAsset.get()), 0);
    }
    m_viewImage->setVersion(version.get());
    m_viewImage->orientation = turns;
}

void CSlideshowImgData::swapAndSetVersion(CSlideshowImgData& other, const AssetPtr<VersionAsset>& version)
{
    release();
    m_version = other.m_version;
    m_rect = other.m_rect;
    m_orientation = other.m_orientation;
    std::swap(m_viewImage, other.m_viewImage);
    // The interest stays: it now belongs to this slide's version.
    other.m_version = AssetPtr<VersionAsset>();
    other.m_rect = QRect();
    other.m_orientation = 0;
    other.setVersion(version);
}

// ---- CSlideshowController ----

CSlideshowController::CSlideshowController(QObject* parent)
    : QObject(parent), m_slideA(this), m_slideB(this), m_timer(this)
{
    m_renderer = new CSlideshowRenderer(this);
    connect(&m_timer, &QTimer::timeout, this, &CSlideshowController::startTransition);
    connect(&m_settings, &CSlideshowSettings::settingsChanged, this, &CSlideshowController::settingsUpdated);
    if (!loadSettings(settingsPath()))
        qDebug() << "No custom slideshow settings found";
}

CSlideshowController::~CSlideshowController()
{
    m_timer.stop();
    // The full-screen view is a window of its own that paints through this
    // controller: it goes with it rather than outliving it.
    delete m_fullScreenView;
    delete m_renderer;
}

QString CSlideshowController::settingsPath()
{
    if (!globals || globals->userHome.toQString().isEmpty())
        return QString();
    return globals->userHome.toQString() + QStringLiteral("/slideshow.xmp");
}

int CSlideshowController::intervalFor(double seconds)
{
    const double ms = seconds * 1000.0;
    if (!(ms >= kMinimumIntervalMs))
        return kMinimumIntervalMs;
    if (ms >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return std::max(kMinimumIntervalMs, int(std::lround(ms)));
}

void CSlideshowController::setImageView(CBasicImageView* view)
{
    m_imageView = view;
}

CBasicImageView* CSlideshowController::createImageView(QWidget* parent)
{
    if (m_imageView)
        return m_imageView;
    m_imageView = new CBasicImageView(parent, this);
    // The renderer paints every pixel of the view.
    m_imageView->setAttribute(Qt::WA_OpaquePaintEvent);
    m_currentView = m_imageView;
    connect(m_imageView, &CBasicImageView::visible, this, &CSlideshowController::imageViewShown);
    connect(m_imageView, &CBasicImageView::hidden, this, &CSlideshowController::imageViewHidden);
    setupRoi();
    return m_imageView;
}

CSlideshowSettingsView* CSlideshowController::createSettingsView(QWidget* parent)
{
    if (!m_settingsView)
        m_settingsView = new CSlideshowSettingsView(parent, this);
    return m_settingsView;
}

CBasicImageView* CSlideshowController::fullScreenView()
{
    if (!m_fullScreenView) {
        m_fullScreenView = new CBasicImageView(nullptr, this);
        m_fullScreenView->setAttribute(Qt::WA_QuitOnClose, false);
        m_fullScreenView->setAttribute(Qt::WA_OpaquePaintEvent);
        m_fullScreenView->setWindowTitle(tr("Zandrel 2 Slideshow"));
    }
    return m_fullScreenView;
}

void CSlideshowController::setSelectionList(SelectionList* list)
{
    if (m_selectionList)
        disconnect(this, nullptr, m_selectionList.data(), nullptr);
    m_selectionList = list;
}

void CSlideshowController::setThumbView(ThumbView* view)
{
    m_thumbView = view;
}

void CSlideshowController::setVersionList(QList<AssetPtr<VersionAsset>>& versions)
{
    if (versions.isEmpty())
        return;
    m_index = 0;
    m_versions = versions;
    setVersionA(m_versions.at(0));
    // A single version has no next slide: B is emptied rather than left
    // holding a version of the previous list.
    setVersionB(m_versions.size() >= 2 ? m_versions.at(1) : AssetPtr<VersionAsset>());
    m_framePainted = false;
    setupRoi();
    updateView();
}

void CSlideshowController::updateImageList()
{
    QList<AssetPtr<VersionAsset>> versions;
    AssetManager* assets = AssetManager::instance();
    if (m_selectionList && m_selectionList->selected().size() >= 2) {
        for (const SelectionRecord& record : m_selectionList->selected())
            if (const AssetPtr<VersionAsset> version{assets->getAsset(record.id, "")})
                versions.append(version);
    } else if (m_thumbView && m_thumbView->filter()) {
        ThumbFilter* filter = m_thumbView->filter();
        const QVector<FilterEntry>* entries = filter->entries();
        const int count = entries ? std::min(filter->shownCount(), entries->size()) : 0;
        for (int i = 0; i < count; ++i) {
            const FilterEntry& entry = entries->at(i);
            if (entry.kind != FilterEntry::VersionEntry)
                continue;
            if (const AssetPtr<VersionAsset> version{assets->getAsset(entry.id, "")})
                versions.append(version);
        }
    }
    setVersionList(versions);
}

int CSlideshowController::nextInc()
{
    return m_versions.isEmpty() ? 0 : (m_index + 1) % m_versions.size();
}

int CSlideshowController::prevInc()
{
    const int previous = m_index - 1;
    return previous < 0 ? m_versions.size() - 1 : previous;
}

void CSlideshowController::nextImage()
{
    if (m_versions.size() < 2)
        return;
    if (!m_framePainted && m_currentView)
        m_currentView->update();
    m_index = nextInc();
    m_slideA.swapAndSetVersion(m_slideB, m_versions.at(nextInc()));
    showChangedSlide();
}

void CSlideshowController::prevImage()
{
    if (m_versions.size() < 2)
        return;
    if (!m_framePainted && m_currentView)
        m_currentView->update();
    m_index = prevInc();
    m_slideB.swapAndSetVersion(m_slideA, m_versions.at(m_index));
    showChangedSlide();
}

void CSlideshowController::showChangedSlide()
{
    m_framePainted = false;
    // The new slide first; the one after it is prepared once the event loop
    // runs again, after the new slide's paint, which starting its tiles
    // would otherwise delay.
    if (!m_slideA.version() || prepareSlide(m_slideA))
        updateView();
    QTimer::singleShot(0, this, [this] { prepareSlide(m_slideB); });
}

void CSlideshowController::setVersionA(const AssetPtr<VersionAsset>& version)
{
    m_slideA.setVersion(version);
}

void CSlideshowController::setVersionB(const AssetPtr<VersionAsset>& version)
{
    m_slideB.setVersion(version);
}

void CSlideshowController::setVersion(ViewImageAsset*, const AssetPtr<VersionAsset>&) {}

void CSlideshowController::startTimer()
{
    m_timer.start(intervalFor(m_settings.slideTime()));
}

void CSlideshowController::startShow()
{
    if (m_playState == 1)
        return;
    if (m_settings.doesAutoAdvance())
        startTimer();
    m_playState = 1;
    emit slideShowStarted();
}

void CSlideshowController::stopShow()
{
    if (m_playState != 1)
        return;
    m_timer.stop();
    m_playState = 0;
    emit slideShowStopped();
}

bool CSlideshowController::isPlaying()
{
    return m_playState == 1;
}

void CSlideshowController::startTransition()
{
    if (isPlaying())
        nextImage();
}

void CSlideshowController::setFullScreen(bool on)
{
    if (on == m_fullScreen)
        return;
    m_fullScreen = on;
    if (on) {
        CBasicImageView* view = fullScreenView();
        m_currentView = view;
        // The screen the docked slides are on. Placed there first, so that
        // the view covers it also where no window manager applies the
        // full-screen state.
        const QPoint docked = m_imageView ? m_imageView->mapToGlobal(m_imageView->rect().center()) : QPoint();
        view->setGeometry(ScreenGeometry::geometryAt(docked));
        view->setWindowState(view->windowState() | Qt::WindowFullScreen);
        view->show();
        view->raise();
        view->activateWindow();
    } else {
        m_currentView = m_imageView;
        if (m_fullScreenView) {
            m_fullScreenView->setWindowState(m_fullScreenView->windowState() & ~Qt::WindowFullScreen);
            m_fullScreenView->hide();
        }
    }
    setupRoi();
    updateView();
}

bool CSlideshowController::isFullScreen()
{
    return m_fullScreen;
}

CSlideshowSettings* CSlideshowController::settings()
{
    return &m_settings;
}

bool CSlideshowController::saveSettings(const QString& path)
{
    CXMPVurivodiDiziru scribe{QString::fromLatin1(kSlideshowNamespace), QString::fromLatin1(kSlideshowPrefix)};
    QByteArray bytes;
    try {
        TXMPMeta<XQString> meta;
        if (!scribe.exportXMP(&m_settings, meta))
            return false;
        XQString packet;
        meta.SerializeToBuffer(&packet, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat, 0);
        bytes = packet.toUtf8();
    } catch (const XMP_Error& error) {
        qDebug() << "CSlideshowController::saveSettings - XMP Error: " << error.GetID() << ", " << error.GetErrMsg();
        return false;
    }
    bytes.append('\0');
    // Written aside and renamed over the old file, so that a failed write
    // keeps the last settings.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "Could not open file: " << path;
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qDebug() << "Error writing Slideshow settings.";
        return false;
    }
    return true;
}

bool CSlideshowController::loadSettings(const QString& path)
{
    disconnect(&m_settings, nullptr, this, nullptr);
    const auto reconnect = [this] {
        connect(&m_settings, &CSlideshowSettings::settingsChanged, this, &CSlideshowController::settingsUpdated);
    };
    QFile file(path);
    if (path.isEmpty() || !file.exists()) {
        reconnect();
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "File does not exist or could not be opened: " << path;
        reconnect();
        return false;
    }
    if (file.size() > kMaxSlideshowSettingsBytes) {
        qDebug() << "Error reading Slideshow settings (the file holds" << file.size() << "bytes, more than"
                 << kMaxSlideshowSettingsBytes << ")." << path;
        reconnect();
        return false;
    }
    QByteArray bytes = file.read(kMaxSlideshowSettingsBytes);
    bool result = true;
    if (bytes.isEmpty()) {
        qDebug() << "Error reading Slideshow settings (no data read).";
        result = false;
    }
    // The program ends the packet with a zero byte.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    try {
        CXMPVurivodiDiziru scribe{QString::fromLatin1(kSlideshowNamespace), QString::fromLatin1(kSlideshowPrefix)};
        TXMPMeta<XQString> meta(bytes.constData(), XMP_StringLen(bytes.size()));
        if (!scribe.importXMP(&m_settings, meta))
            result = false;
    } catch (const XMP_Error& error) {
        qDebug() << "XMP Error: " << error.GetID() << ", " << error.GetErrMsg();
        result = false;
    } catch (...) {
        qDebug() << "Unknown XMP Error.";
        result = false;
    }
    reconnect();
    return result;
}

void CSlideshowController::settingsUpdated()
{
    if (!m_currentView)
        return;
    setupRoi();
    m_currentView->update();
    if (isPlaying()) {
        m_timer.stop();
        if (m_settings.doesAutoAdvance())
            startTimer();
    }
    if (!saveSettings(settingsPath()))
        qDebug() << "Error saving slideshow settings.";
}

void CSlideshowController::updateView()
{
    if (m_currentView)
        m_currentView->update();
}

void CSlideshowController::imageViewShown()
{
    updateImageList();
}

void CSlideshowController::imageViewHidden()
{
    stopShow();
}

void CSlideshowController::framePainted()
{
    m_framePainted = true;
}

CSlideshowImgData& CSlideshowController::otherSlide(const CSlideshowImgData* slide)
{
    return slide == &m_slideA ? m_slideB : m_slideA;
}

QSize CSlideshowController::currentViewSize() const
{
    return m_currentView ? m_currentView->size() : QSize();
}

bool CSlideshowController::prepareSlide(CSlideshowImgData& slide)
{
    if (!slide.version() || !m_currentView)
        return false;
    const QRect roi = scaledImageRect(slide);
    if (roi.isEmpty())
        return false;
    return slide.viewImage()->prepareFrame(roi, zoom(slide), false);
}

void CSlideshowController::setupRoi()
{
    if (!m_currentView)
        return;
    prepareSlide(m_slideA);
    prepareSlide(m_slideB);
}

void CSlideshowController::viewResized()
{
    setupRoi();
}

QRect CSlideshowController::padRect()
{
    return m_currentView ? SlideshowGeometry::padRect(currentViewSize(), m_settings) : QRect();
}

QRect CSlideshowController::frameRect()
{
    return m_currentView ? SlideshowGeometry::frameRect(currentViewSize(), m_settings, imageSize()) : QRect();
}

QRect CSlideshowController::imageViewRect()
{
    return m_currentView ? SlideshowGeometry::imageViewRect(currentViewSize(), m_settings, imageSize()) : QRect();
}

QRect CSlideshowController::textRect(const QString& text, const QFont& font, CSlideshowSettings::ePosition position,
                                     bool inset)
{
    if (!m_currentView)
        return QRect();
    const QSize view = currentViewSize();
    const QRect area = inset ? imageViewRect() : QRect(0, 0, view.width(), view.height());
    const QFontMetrics metrics(font, m_currentView);
    return SlideshowGeometry::textRect(area, metrics.boundingRect(text), int(position));
}

double CSlideshowController::zoom(CSlideshowImgData& slide)
{
    if (!m_currentView)
        return 1.0;
    return SlideshowGeometry::fitZoom(imageViewRect(), slide.rect().size());
}

double CSlideshowController::zoom()
{
    return zoom(m_slideA);
}

QRect CSlideshowController::scaledImageRect(CSlideshowImgData& slide)
{
    return SlideshowGeometry::scaledImageRect(slide.rect().size(), zoom(slide));
}

QRect CSlideshowController::scaledImageRect()
{
    return scaledImageRect(m_slideA);
}

QSize CSlideshowController::imageSize()
{
    return m_slideA.rect().size();
}

QSize CSlideshowController::imageSize(AssetPtr<VersionAsset> version)
{
    if (!version)
        return QSize(-1, -1);
    const AssetPtr<TileStack> stack = version->tileStack(0);
    return stack ? stack->size() : QSize(-1, -1);
}

CBasicImageView* CSlideshowController::imageView()
{
    return m_imageView;
}

ViewImageAsset* CSlideshowController::viewImageAsset()
{
    return nullptr;
}

AssetPtr<VersionAsset> CSlideshowController::versionAsset()
{
    return m_slideA.version();
}

ViewImage* CSlideshowController::viewImage()
{
    return m_slideA.viewImage();
}

IImageRenderer* CSlideshowController::imageRenderer()
{
    return m_renderer;
}

void CSlideshowController::assetComplete(const BaseAssetPtr&, int) {}

void CSlideshowController::assetChanged(const BaseAssetPtr& asset)
{
    qDebug() << "CSlideshowController::assetChanged";
    if (!m_currentView || !m_currentView->isVisible())
        return;
    for (CSlideshowImgData* slide : {&m_slideA, &m_slideB}) {
        if (slide->version() && asset.get() == slide->version().get()) {
            slide->viewImage()->settingsUpdated();
            slide->viewImage()->updateLastFrame();
        }
    }
}
