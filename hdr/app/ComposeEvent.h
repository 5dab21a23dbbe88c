// What step 1 (merge or split) hands to step 2: the source images, the
// compose options and the ghost-removal masks. Step 2 answers the sender,
// when there is one, with a CollectEvent so that step 1 can release the
// sources' pixels until the user comes back.
#pragma once

#include "app/options/ComposeOptions.h"
#include "app/images/HDRImage.h"
#include "app/images/ImageMasks.h"

#include <QEvent>
#include <QList>

class QObject;

// A plain QEvent of this type asks a step item to gather or reset its data.
extern QEvent::Type CollectEvent;

class ComposeEvent : public QEvent
{
public:
    static QEvent::Type EventType;

    // `replyObject` is the sending step item, or null (then nothing is
    // collected and the sources stay in memory).
    ComposeEvent(QList<HDRImage> const& images, ComposeOptions const& options, QList<ImageMasks> const& masks,
                 QObject* replyObject);
    ~ComposeEvent() override;

    QList<HDRImage> image() const { return m_images; }
    ComposeOptions composeOpts() const { return m_options; }
    QList<ImageMasks> masks() const { return m_masks; }

    QObject* replyObject;

private:
    QList<HDRImage> m_images;
    ComposeOptions m_options;
    QList<ImageMasks> m_masks;
};
