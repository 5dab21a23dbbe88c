// The state a thumbnail cell keeps, shared by the files that implement it:
// its state and assets, its painting, and its input.
#pragma once

#include "library/base/FileWatcher.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/thumbs/ThumbQImageAsset.h"
#include "library/versions/VersionAsset.h"
#include "library/thumbs/VersionThumbAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "catalog/engine/DbManager.h"
#include "commands/selection/Commander.h"
#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "pipe/engine/TileStack.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/browser/grid/StackItem.h"
#include "ui/browser/grid/ThumbItem.h"
#include "ui/browser/grid/ThumbController.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/frame/TarvelMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDebug>
#include <QDrag>
#include <QFont>
#include <QFontMetrics>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QMenu>
#include <mutex>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPair>
#include <QVector>
#include <QPaintEngine>
#include <QTransform>

#include <algorithm>
#include <condition_variable>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

// What a cell is laid out for, shared with its image jobs: a job asks on
// its worker, once the pixels are made, at which size the cell shows
// them, and may finish after the cell is gone.
struct ThumbItemShape
{
    std::mutex mutex;
    bool laidOut = false;
    QSize box;
    int mode = 0;
    int autorotate = -1;
    // The view's scale at the last paint.
    double sx = 1;
    double sy = 1;
    // How the name is drawn at the last layout or paint, if it is shown.
    bool nameShown = false;
    ThumbController::NameLook name;
};

// How the name is drawn in a cell of this width for a name this wide.
ThumbController::NameLook thumbItemNameLook(double cellWidth, double nameWidth);
// What runs the cells' drags and menus (see ThumbItem::installRunners).
ThumbItem::Runners& thumbItemRunners();

struct ThumbItem::Look
{
    // The values drawn.
    bool picture = false; // a picture is drawn (else the cross or nothing)
    QPixmap shown;        // the picture at its shown size
    int autorotate = 0;
    bool imageNull = false;
    double alpha = 1.0;
    int label = 0;
    bool selected = false;
    bool hovered = false;
    int rating = 0;
    int tag = 0;
    bool pencil = false;
    bool crop = false;
    bool fileExists = true;
    bool undecodable = false;
    bool isMaster = false;
    bool reference = false;
    unsigned stackCount = 0;
    QPixmap name; // null when the name is not shown
    QPixmap count;
    // Where they go, in device pixels from the item's origin.
    double sx = 1;
    double sy = 1;
    QRectF cell;
    QRectF image;
    QRectF nameRect;
    QRectF countRect;
    // What the drawing takes from the painter.
    QFont font;
    QPainter::RenderHints hints;
    int dpiX = 0;
    int dpiY = 0;
    // The plain frame is left out: the view paints this cell over its own
    // background of the frame's colour, where the frame changes no pixel.
    bool frameUnseen = false;

    bool drawsAlike(const Look& o) const
    {
        return picture == o.picture && shown.cacheKey() == o.shown.cacheKey() && autorotate == o.autorotate
               && imageNull == o.imageNull && alpha == o.alpha && label == o.label && selected == o.selected
               && hovered == o.hovered && rating == o.rating && tag == o.tag && pencil == o.pencil && crop == o.crop
               && fileExists == o.fileExists && undecodable == o.undecodable && isMaster == o.isMaster && reference == o.reference
               && stackCount == o.stackCount && name.cacheKey() == o.name.cacheKey()
               && count.cacheKey() == o.count.cacheKey() && sx == o.sx && sy == o.sy && cell == o.cell
               && image == o.image && nameRect == o.nameRect && countRect == o.countRect && font == o.font
               && hints == o.hints && dpiX == o.dpiX && dpiY == o.dpiY && frameUnseen == o.frameUnseen;
    }
};

struct ThumbItem::Private
{
    Private(ThumbController* controller, HID hid) : controller(controller), placed(controller), hid(hid) {}

    ThumbController* controller;
    // Whether the cell ever had a controller: only such a cell was in the
    // view, where the folder watcher learns of its files.
    bool placed;
    const std::shared_ptr<ThumbItemShape> shape = std::make_shared<ThumbItemShape>();
    AssetPtr<VersionAsset> version;
    AssetPtr<ImageMasterAsset> master;
    QString fileName;
    // Guards every field below against the workers' threads.
    mutable std::mutex mutex;
    QImage image;
    QPixmap displayPixmap;
    bool imageNull = false;
    // The image is a stored JPEG decoded at a fraction of its size.
    bool imageReduced = false;
    int autorotate = 0;
    int shownRotation = 0;
    int rating = 0;
    int tag = 0;
    int label = 0;
    bool isMasterVersion = false;
    bool masterReference = false;
    bool dataLoaded = false;
    bool pencil = false;
    bool crop = false;
    bool metaDirty = false;
    bool fileExists = true;
    // The master's image cannot be decoded (as its catalog row records).
    bool imageUndecodable = false;
    unsigned stackCount = 0;
    StackItem* stackItem = nullptr;
    double alpha = 1.0;
    bool selected = false;
    bool hot = false;
    HID hid;
    AssetPtr<ThumbQImageAsset> imageAsset;
    // Deliveries under way that took an asset from the cell: each ends that
    // asset's request and still uses the cell after, so the cell's end
    // waits for them.
    int deliveries = 0;
    std::condition_variable delivered;
    // A shown copy made for a finished job's picture before it arrived.
    QImage offeredPicture;
    QImage offeredShown;
    int offeredRotation = 0;
    AssetPtr<VersionThumbAsset> versionThumb;
    // The cell's place, and what its paints reach (its bounding rectangle).
    QRectF bounds;
    QRectF reach;
    bool thumbRequested = false;
    // The last picture job ended without a picture (failed, or none made).
    bool pictureMissing = false;
    bool nameStale = true;
    bool countStale = true;
    QPixmap namePixmap;
    // The cell and name widths in device pixels namePixmap was made for.
    QSizeF nameMadeFor;
    // The name drawn by a worker, and the look it was drawn with.
    QImage drawnName;
    ThumbController::NameLook drawnNameLook;
    QPixmap countPixmap;
    bool hovered = false;
    QPointF pressPos;
    bool featureClicked = false;
    bool openOnRelease = false;
    // The last paint's picture of the whole cell, its place and what it
    // shows (GUI thread only, as paint is).
    QPixmap keptPixmap;
    QPoint keptOrigin;
    // Made at the first paint that needs them (a look holds a font, whose
    // default is the application's, found under a lock).
    std::optional<Look> keptLook;
    bool lastPaintKept = false;
    bool lastPaintScaled = false;
    bool lastPaintShowedPicture = false;
    double lastPaintPictureOpacity = 0;
    bool lastPaintLeftFrameOut = false;
    bool lastPaintFilledCover = false;
    // The rectangle (item coordinates, device pixels) the view left
    // unfilled for the next paint's picture, and the fill it left out.
    QRect promisedCover;
    QColor promisedFill;
    // The view's painter while a paint of it tells the view where the cell
    // drew (ThumbController::inkSink); null otherwise.
    QPainter* inkPainter = nullptr;
    // The scale last told the shape.
    double shapeSx = 1;
    double shapeSy = 1;
    // The name's widths in device pixels last told the shape.
    bool shapeNameTold = false;
    bool shapeNameShown = false;
    QSizeF shapeNameWidths;
    // What the last paint drew part by part, and how many paints in a row
    // drew it so.
    std::optional<Look> plainLook;
    int plainPaints = 0;

    // GUI thread: the shared shape learns how the name of a cell and name
    // area of these device widths is drawn, for a worker to draw it.
    void shapeNameLook(double cellWidth, double nameWidth)
    {
        const bool shown = globals && globals->alwaysDisplayFilename;
        const QSizeF widths(cellWidth, nameWidth);
        if (shapeNameTold && shown == shapeNameShown && widths == shapeNameWidths)
            return;
        shapeNameTold = true;
        shapeNameShown = shown;
        shapeNameWidths = widths;
        tellShapeName(shown, shown ? thumbItemNameLook(cellWidth, nameWidth) : ThumbController::NameLook());
    }
    void tellShapeName(bool shown, const ThumbController::NameLook& look)
    {
        std::lock_guard<std::mutex> locker(shape->mutex);
        shape->nameShown = shown;
        shape->name = look;
    }

    // Under `mutex`: the shared shape follows the turns.
    void shapeTurnsLocked()
    {
        std::lock_guard<std::mutex> locker(shape->mutex);
        shape->autorotate = autorotate;
    }
};
