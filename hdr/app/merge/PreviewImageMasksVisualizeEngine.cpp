#include "app/merge/PreviewImageMasksVisualizeEngine.h"

#include "app/base/HDRException.h"
#include "engine/retouch/PaintPreviewCommand.h"

PreviewImageMasksVisualizeEngine::~PreviewImageMasksVisualizeEngine() = default;

void PreviewImageMasksVisualizeEngine::applyBrush(HDRPreviewImage const& source, HDRPreviewImage& target,
                                                  PreviewBrushData const& brush, QColor const& inColor,
                                                  QColor const& outColor, QRect const& rect)
{
    if (target.isNull())
        throw InvalidArgumentException(QStringLiteral("null preview image"));
    if (source.isNull() || brush.isNull())
        throw HDRException(QStringLiteral("apply brush failed"));
    const QSize size = target.size();
    HDREngine::BaseData<unsigned char> pixels(target.bits(), size.width(), size.height(), 3, false);
    const QSize from = source.size();
    HDREngine::PaintPreviewSourceData record(source.constBits(), from.width(), from.height(), brush.removeSectionMask(),
                                             brush.addSectionMask());
    HDREngine::PaintPreviewCommand command(inColor.rgb(), outColor.rgb(),
                                           {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1}, &pixels);
    command.addHandlerData(&record);
    command.setBaseDataIndex(0);
    if (!command.doImpl())
        throw HDRException(QStringLiteral("apply brush failed"));
}
