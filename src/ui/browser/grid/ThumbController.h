// The geometry shared by the cells of one thumbnail view: the rule that
// turns an image size and the view's box into the size of the shown
// thumbnail (which the view's strip placement uses as well), and per cell
// the rectangles of its elements, recomputed when the box, the mode or the
// cell's image changes.
#pragma once

#include <QCache>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QMap>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QVector>

class QPainter;
class QSvgRenderer;
class ThumbItem;
class ThumbView;

// The badge renderers of the whole program, one per file of the support
// folder's images: each file is parsed once.
class SvgRenderCache
{
public:
    static SvgRenderCache* instance();
    // A file that does not load still gives a renderer, which draws nothing.
    QSvgRenderer* rendererFile(const QString& name);

private:
    QMap<QString, QSvgRenderer*> m_renderers;
};

class ThumbController
{
public:
    enum Mode { Grid = 0, HorizontalStrip = 1, VerticalStrip = 2 };

    // The elements of a cell; the numbers index the cell's rectangles.
    enum Features {
        NoFeature = 0,
        Cell = 1,
        FrameHover = 2,
        FrameSelected = 3,
        Star1 = 4,
        Star2 = 5,
        Star3 = 6,
        Star4 = 7,
        Star5 = 8,
        SettingsBadge = 9,
        StackBadge = 10,
        PinBadge = 11,
        Pick = 12,
        PickHover = 13,
        DatabaseBadge = 15,
        FileName = 17,
        Image = 19,
        MasterBadge = 22,
        StackCount = 23,
        LabelHover = 24,
        Label = 25,
        LabelRed = 26,
        LabelYellow = 27,
        LabelGreen = 28,
        LabelBlue = 29,
        LabelPurple = 30,
        CropBadge = 47,
        SettingsCropBadge = 50,
        MasterRefBadge = 52,
        MissingBadge = 53,
        HoverTop = 54,
        HoverBottom = 55,
        // Over the middle of the picture: the master's image cannot be
        // decoded.
        UndecodableBadge = 56,
    };
    static constexpr int kFeatureCount = 57;

    // The rectangles of one cell, in the cell's own coordinates.
    class ImageLayout
    {
    public:
        explicit ImageLayout(ThumbItem* item = nullptr);
        // Sizes the cell for a box and mode, then tells the cell.
        void setSize(QSize box, int mode);
        // Places the elements around an image of W × H at (X, Y).
        void updateRect(int width, int height, int x, int y, double scale);

        // By feature value: one rectangle per feature, empty where none.
        QVector<QRectF> rects;
        ThumbItem* item = nullptr;
        int rightEdge = 0;
        // What the cell was last laid out for: a box change that changes
        // neither leaves it alone.
        QSize laidOutBox;
        int laidOutMode = -1;
        // Whether the picture was laid out upright (or half turned).
        bool laidOutUpright = true;
    };

    explicit ThumbController(ThumbView* view = nullptr);
    virtual ~ThumbController();

    ThumbView* thumbView() const { return view; }
    void registerThumbItem(ThumbItem* item);
    void unregisterThumbItem(ThumbItem* item);
    // The pixmap of a feature at `size` (a frame: at the cell's image size
    // plus 4), shared by all cells and drawn again only for another size;
    // valid until the next call.
    const QPixmap& getPixmap(ThumbItem* item, Features feature, QSize size);
    // What a cell's name is drawn with: the width in device pixels it is
    // elided to, the font and the shadow's colour.
    struct NameLook
    {
        int width = 0;
        QFont font;
        QColor shadow;
        bool operator==(const NameLook& o) const
        {
            return width == o.width && shadow == o.shadow && font == o.font;
        }
    };
    // A cell's name in `font`, elided in its middle to `width`, in white
    // over a shadow of `shadow` one pixel down and right, cropped to its
    // ink. Kept for the names drawn lately, so that a cell made again for
    // the same name and size (scrolled back to, placed anew) does not lay
    // out the text again. `drawn`, when not null, is that drawing made
    // already (by nameImage on a worker) and is taken instead of drawing.
    QPixmap namePixmap(const QString& name, int width, const QFont& font, const QColor& shadow,
                       QImage drawn = QImage());
    // The drawing namePixmap keeps, as an image: safe on any thread, so
    // that a worker that learns a visible cell's name draws it there.
    static QImage nameImage(const QString& name, const NameLook& look);
    // How many names this controller drew itself (not given drawn).
    int namesDrawn() const { return m_namesDrawn; }
    // A stack's count in `font`, white, with a margin of 2 on its left and
    // top and 3 on its right; kept as the names are.
    QPixmap countPixmap(unsigned count, const QFont& font);
    // Draws `text` in the painter's font and pen at the top right of
    // `slot`, clipped to it, as drawText() with those flags does; the
    // text's shaping is kept per text and font.
    void drawRightAligned(QPainter* painter, const QRectF& slot, const QString& text);
    // Draws a frame pixmap with its top left at `at`. A frame is an
    // outline: only the bands along its edges are drawn, which gives the
    // same pixels as the whole pixmap without blending its clear inside.
    static void drawFrame(QPainter* painter, QPoint at, const QPixmap& frame);
    // How far in from its edges a frame pixmap has any colour.
    static constexpr int kFrameBand = 3;
    // The view's thumbnail box changed: every cell is laid out again.
    void setSize(QSize box);
    // Cells whose turn changed between upright and a quarter turn since
    // they were laid out (their values came after their picture) are laid
    // out again for the box and mode they had.
    void updateTurnedLayouts();
    // The same for one cell: a paint calls it, since the data worker turns
    // a cell before the view hears of it.
    void updateTurnedLayout(ThumbItem* item);
    QSize size() const { return m_box; }
    // The box and mode the cell was last laid out for; false before its
    // first layout.
    bool laidOutFor(ThumbItem* item, QSize& box, int& mode) const;
    // Empty for a cell that was never registered.
    QRectF getRect(ThumbItem* item, Features feature) const;
    // The union of the cell's element rectangles but its cell rectangle:
    // where its picture, frame and badges can draw (without a stack's
    // badge and count unless `stacked`).
    QRectF layoutBounds(const ThumbItem* item, bool stacked = true) const;
    // Puts a flag `n` slots in from the image's right edge.
    void updateFlagRect(ThumbItem* item, Features feature, int n);
    // The cell has a new image: its layout follows, and a strip moves the
    // cells after it.
    void updateImageSize(ThumbItem* item);

    // The shown size of an image of `image` pixels in a box of `box`:
    // fitted into the box (grid), to its height or to its width (strips),
    // never below a minimum that grows with the box. `upright` false means
    // the image is shown a quarter turned. `scale` receives the badge scale
    // of the box width.
    static QSize CalculateThumbSize(QSize image, QSize box, bool upright, int mode, double& scale);

    ThumbView* view;
    QList<ThumbItem*> items;
    // The badge files by feature (empty where a feature has none).
    QVector<QString> fileNames;
    // The features a press tests, in test order.
    QList<Features> actionFeatures;
    int hoverFeature = NoFeature;
    // Written by the view before it places cells.
    int mode = Grid;
    // The colour of a plain cell's frame.
    static QColor plainFrameColour() { return QColor(0x27, 0x27, 0x27); }
    // Set by the view while it paints its cells over its own background of
    // the plain frame's colour, each cell in its place and none over
    // another: there a plain frame changes no pixel.
    bool plainFramesUnseen = false;
    // Set by the view while it paints into the window: each cell adds the
    // rectangles of the viewport it drew anything in, a margin included.
    QVector<QRect>* inkSink = nullptr;

private:
    void setupActions();
    void loadFilenames();

    // A count's key has the width -1.
    struct NameKey
    {
        QString name;
        int width;
        QFont font;
        QRgb shadow;
        bool operator==(const NameKey& o) const
        {
            return width == o.width && shadow == o.shadow && name == o.name && font == o.font;
        }
    };
    friend uint qHash(const NameKey& key, uint seed)
    {
        return qHash(key.name, seed) ^ uint(key.width) ^ qHash(key.font, seed) ^ key.shadow;
    }

    QVector<QPixmap> m_pixmaps;
    // Frames by feature and size: cells of upright and turned pictures, and
    // cells still waiting for theirs, have frames of different sizes side by
    // side, and one frame per feature was drawn anew whenever they
    // alternated in a paint. Emptied when it outgrows kFrameSizesKept.
    static constexpr int kFrameSizesKept = 64;
    QHash<quint64, QPixmap> m_frames;
    // Costs in bytes.
    QCache<NameKey, QPixmap> m_names{8 << 20};
    struct ShapedText
    {
        QStaticText text;
        // Its ink from the baseline's start.
        QRectF ink;
        double ascent = 0;
        bool plain = true;
        // Per slot size and target: whether clipping to the slot changes
        // none of the pixels the text draws (found by drawing it both ways).
        struct Clip
        {
            QSizeF slot;
            int format = 0;
            int hints = 0;
            int dpiX = 0;
            int dpiY = 0;
            bool idle = false;
        };
        QVector<Clip> clips;
    };
    // Whether `shaped` at `at` draws no pixel outside `slot` on the
    // painter's target, so that its clip can be left out; false where that
    // cannot be found (a target other than an image, a transform beyond a
    // whole-pixel shift, another composition).
    static bool clipIsIdle(QPainter* painter, const QRectF& slot, const QPointF& at, const QRectF& reach,
                           ShapedText& shaped);
    // By text and font (width and shadow 0).
    QCache<NameKey, ShapedText> m_shaped{256};
    // Looked up several times per cell and paint.
    QHash<ThumbItem*, ImageLayout> m_layouts;
    QSize m_box;
    int m_namesDrawn = 0;
};
