// Loads source photographs off the GUI thread while the processing dialog
// shows progress: all at once (one result list) or one by one (each image
// handed to the notifiee as it arrives).
#pragma once

#include "app/images/HDRImage.h"
#include "app/tasks/RunningTask.h"
#include "app/tasks/DialogBlockTaskNotifiee.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

// All images of one merge share format and size. Format 0 / a negative size
// means not set.
class MergeSourceConstraint
{
public:
    MergeSourceConstraint() = default;
    MergeSourceConstraint(int format, int width, int height) : format(format), width(width), height(height) {}

    bool isSet() const { return format != 0 && width >= 0 && height >= 0; }
    // Throws InvalidArgumentException "argument constrait failed" when the
    // image does not match; always compares.
    void operator()(HDRImage const& image) const;

    int format = 0;
    int width = -1;
    int height = -1;
};

class ImageLoader
{
public:
    struct LoadParameter
    {
        QString path;
        double exposure = 0;
    };

    ImageLoader();
    virtual ~ImageLoader();

    void setConstraint(MergeSourceConstraint const& constraint) { m_constraint = constraint; }
    MergeSourceConstraint const& constraint() const { return m_constraint; }

    virtual QList<HDRImage> loadImages(QList<LoadParameter> const& list);
    virtual void loadImages(QList<LoadParameter> const& list, QSharedPointer<BlockTaskNotifiee> const& notifiee);

private:
    MergeSourceConstraint m_constraint;
};

namespace Private {

class LoadRunningTask : public RunningTask, public ForIterator
{
public:
    LoadRunningTask(QList<ImageLoader::LoadParameter> const& list, MergeSourceConstraint const& constraint);
    ~LoadRunningTask() override;

    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override;
    bool next() override;
    unsigned int iterationCount() override;

protected:
    HDRImage loadEach();

    int m_count;
    QList<ImageLoader::LoadParameter> m_parameters;
    MergeSourceConstraint m_constraint;
    QString m_currentPath;
    double m_currentExposure = 1.0;
};

class OneTimeLoadRunningTask : public LoadRunningTask
{
public:
    using LoadRunningTask::LoadRunningTask;
    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override;
};

} // namespace Private

class SlideController;

// Puts each loaded image into a source tray; failures are shown to the user
// and remembered by index.
class SlideImageLoadNotifiee : public SequenceDialogBlockTaskNotifiee
{
    Q_OBJECT
public:
    SlideImageLoadNotifiee(QWidget* parent, SlideController* controller, int count, bool reload);
    ~SlideImageLoadNotifiee() override;

    bool event(QEvent* e) override;

    QList<int> const& failures() const { return m_failures; }
    int handledCount() const { return m_handled; }

private:
    void settleFocus();

    QWidget* m_parent;
    SlideController* m_controller;
    int m_count;
    int m_handled = 0;
    QList<int> m_failures;
    bool m_reload;
};
