#include "ui/slideshow/SlideshowGeometry.h"

#include "ui/slideshow/CSlideshowSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// Pads and frame margins as the layout uses them: a file may hold any
// number, and the arithmetic on view sizes must not overflow. The stored
// values stay as they are.
constexpr int kSlideshowMaxMargin = 1 << 20;

int slideshowMargin(int value)
{
    return std::min(std::max(value, 0), kSlideshowMaxMargin);
}

int slideshowRound(double value)
{
    return int(std::round(value));
}

// The area inside the pads and the frame margins is at least a pixel each
// way, and the image has a size: only then is there anything to fit.
bool slideshowHasRoom(QSize view, const CSlideshowSettings& settings, QSize image)
{
    const QRect pad = SlideshowGeometry::padRect(view, settings);
    const long long innerWidth = (long long)pad.width() - 2LL * slideshowMargin(settings.frameWidth());
    const long long innerHeight = (long long)pad.height() - 2LL * slideshowMargin(settings.frameHeight());
    return innerWidth >= 1 && innerHeight >= 1 && image.width() > 0 && image.height() > 0;
}

} // namespace

namespace SlideshowGeometry {

QRect padRect(QSize view, const CSlideshowSettings& settings)
{
    return QRect(QPoint(slideshowMargin(settings.leftPad()), slideshowMargin(settings.topPad())),
                 QPoint(view.width() - 1 - slideshowMargin(settings.rightPad()),
                        view.height() - 1 - slideshowMargin(settings.bottomPad())));
}

QRect frameRect(QSize view, const CSlideshowSettings& settings, QSize image)
{
    if (!slideshowHasRoom(view, settings, image))
        return QRect();
    const QRect pad = padRect(view, settings);
    const double pw = pad.width();
    const double ph = pad.height();
    const double fw = slideshowMargin(settings.frameWidth());
    const double fh = slideshowMargin(settings.frameHeight());
    const double aspect = double(image.width()) / double(image.height());
    const double inner = (pw - 2 * fw) / (ph - 2 * fh);
    if (inner > aspect) {
        const double width = std::min(pw, (ph - 2 * fh) * aspect + 2 * fw);
        const int left = pad.left() + slideshowRound((pw - width) * 0.5);
        return QRect(QPoint(left, pad.top()), QPoint(left + slideshowRound(width) - 1, pad.bottom()));
    }
    const double height = std::min(ph, (pw - 2 * fw) / aspect + 2 * fh);
    const int top = pad.top() + slideshowRound((ph - height) * 0.5);
    return QRect(QPoint(pad.left(), top), QPoint(pad.right(), top + slideshowRound(height) - 1));
}

QRect imageViewRect(QSize view, const CSlideshowSettings& settings, QSize image)
{
    const QRect frame = frameRect(view, settings, image);
    if (frame.isEmpty() || !settings.isFrameVisible())
        return frame;
    const int fw = slideshowMargin(settings.frameWidth());
    const int fh = slideshowMargin(settings.frameHeight());
    const QRect inner = frame.adjusted(fw, fh, -fw, -fh);
    if (inner.isEmpty())
        return QRect();
    const double iw = inner.width();
    const double ih = inner.height();
    const double aspect = double(image.width()) / double(image.height());
    const double ratio = iw / ih;
    if (ratio == aspect)
        return inner;
    if (ratio > aspect) {
        const double width = std::min(iw, ih * aspect);
        const int left = inner.left() + slideshowRound((iw - width) * 0.5);
        return QRect(QPoint(left, inner.top()), QPoint(left + slideshowRound(width) - 1, inner.bottom()));
    }
    const double height = std::min(ih, iw / aspect);
    const int top = inner.top() + slideshowRound((ih - height) * 0.5);
    return QRect(QPoint(inner.left(), top), QPoint(inner.right(), top + slideshowRound(height) - 1));
}

double fitZoom(const QRect& imageView, QSize slide)
{
    if (imageView.isEmpty() || slide.width() <= 0 || slide.height() <= 0)
        return 0.0;
    const double vw = imageView.width();
    const double vh = imageView.height();
    const double sw = slide.width();
    const double sh = slide.height();
    return vw / vh > sw / sh ? vh / sh : vw / sw;
}

QRect scaledImageRect(QSize slide, double zoom)
{
    if (slide.width() <= 0 || slide.height() <= 0 || !(zoom > 0.0))
        return QRect();
    return QRect(0, 0, slideshowRound(zoom * slide.width()), slideshowRound(zoom * slide.height()));
}

QRect textRect(const QRect& area, const QRect& bounds, int position)
{
    using S = CSlideshowSettings;
    const int rw = area.width();
    const int rh = area.height();
    const int bw = bounds.width();
    const int bh = bounds.height();
    const int left = 5;
    const int centre = rw / 2 - bw / 2;
    const int right = rw - bw - 5;
    const int top = 5;
    const int middle = rh / 2 - bh / 2;
    const int bottom = rh - bh - 5;
    int x = left;
    int y = top;
    switch (position) {
    case S::kTopCenter: x = centre; break;
    case S::kTopRight: x = right; break;
    case S::kMidLeft: y = middle; break;
    case S::kMidCenter: x = centre; y = middle; break;
    case S::kMidRight: x = right; y = middle; break;
    case S::kBottomLeft: y = bottom; break;
    case S::kBottomCenter: x = centre; y = bottom; break;
    case S::kBottomRight: x = right; y = bottom; break;
    default: break;
    }
    return QRect(area.left() + x - bounds.left(), area.top() + y - bounds.top(), bw, bh);
}

} // namespace SlideshowGeometry
