// Brings photos into the batch tray: the "Add Photos" dialog or the command
// line's list, read as thumbnails one after another on the global pool and
// handed to the tray's scene as each one is read, while the batch reporter
// shows how many files are done.
#pragma once

#include "app/tasks/RunningTask.h"
#include "app/tasks/TaskNotifiee.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWeakPointer>

#include <functional>

class QWidget;

class BatchImageLoaderController
{
public:
    virtual ~BatchImageLoaderController();
    virtual void loadImages(QWidget* parent) = 0;
    virtual void loadImagesByList(QStringList const& paths) = 0;
};

class BatchImageLoaderControllerImpl : public BatchImageLoaderController
{
public:
    using FilesQuery = std::function<QStringList(QWidget*, QString const&, QString const&, QString const&)>;

    explicit BatchImageLoaderControllerImpl(QWeakPointer<TaskNotifiee> const& notifiee);

    void loadImages(QWidget* parent) override;
    void loadImagesByList(QStringList const& paths) override;

    // The open dialog's filter rows joined by ";;", built once.
    static QString const& fileFilter();
    // The open dialog (parent, caption, folder, filter); a hook for tests.
    static FilesQuery& filesQuery();

private:
    QWeakPointer<TaskNotifiee> m_notifiee;
};

namespace Private {

namespace ThumbnailItemConstants {
constexpr int MaxPreviewImageWidth = 284;
constexpr int MaxPreviewImageHeight = 284;
} // namespace ThumbnailItemConstants

class LoadingImageRunningTask : public RunningTask, public ForIterator
{
public:
    explicit LoadingImageRunningTask(QStringList const& paths);

    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override;
    bool next() override;
    unsigned int iterationCount() override;

    QString const& currentPath() const { return m_currentPath; }

private:
    QStringList m_paths;
    unsigned int m_iterationCount;
    QString m_currentPath;
};

} // namespace Private

class BatchImageLoadNotifiee : public TaskNotifiee
{
    Q_OBJECT
    Q_PROPERTY(quint32 SequenceCount READ sequenceCount WRITE setSequenceCount)
public:
    BatchImageLoadNotifiee(QWeakPointer<QObject> const& progressReceiver, QObject* thumbnailReceiver);

    // Throws InvalidArgumentException for 0.
    void setSequenceCount(unsigned int count);
    quint32 sequenceCount() const { return m_sequenceCount; }

    bool event(QEvent* event) override;
    // One part per file; throws LogicException before any count was set.
    ProgressDelegate* acquireDelegate() const override;
    // The thumbnails have already arrived one by one.
    void onRanToCompletion(QVariant const& result) override;

private:
    quint32 m_sequenceCount = 0;
    QWeakPointer<QObject> m_progressReceiver;
    QPointer<QObject> m_thumbnailReceiver;
};
