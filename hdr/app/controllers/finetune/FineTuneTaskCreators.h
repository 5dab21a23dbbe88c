// The makers of every fine-tune change and the tasks they make. A maker holds
// the pivot, an engine and a copy of the change's options, and makes its task
// only when the queue starts it, so the task sees the pivot as every earlier
// task has left it. Asynchronous tasks work on the queue's worker thread on
// an image chosen when they are made; synchronous ones (brush dabs, undo and
// redo of the pixel tools) change the pivot's current image in place on the
// GUI thread. The save writes the current image and then closes the program.
#pragma once

#include "app/adjust/FineTuneRunningTraits.h"
#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "app/scene/history/DataRecordUndoCommand.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/view/PixelReaders.h"
#include "app/tasks/ProgressDelegate.h"
#include "app/tasks/RunningTask.h"
#include "app/tasks/TaskCreateable.h"

#include <QScopedPointer>
#include <QString>
#include <QThread>
#include <QVariant>

#include <type_traits>

template <typename Engine, typename Options, typename Trait, TaskCreateable::TaskType Type>
class FineTuneRunningTask : public RunningTask
{
public:
    FineTuneRunningTask(Engine* engine, HDRImage const& start, Options const& options)
        : m_engine(engine), m_options(options), m_start(start)
    {
    }
    ~FineTuneRunningTask() override = default;

    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override
    {
        HDRImage result;
        if constexpr (std::is_same<Trait, AdjustmentRunningTrait>::value)
            result = m_engine->adjust(m_start, m_options, delegate.data());
        else if constexpr (std::is_same<Trait, ApplyRunningTrait>::value)
            result = m_engine->apply(m_start, m_options, delegate.data());
        else
            result = Trait::process(static_cast<HDRImage const&>(m_start), m_engine, m_options, delegate.data());
        return ResultCarrierHelper<Options, Type>::create(result, m_options);
    }

    HDRImage const& startImage() const { return m_start; }

private:
    Engine* m_engine;
    Options m_options;
    HDRImage m_start;
};

template <typename Engine, typename Options, typename Trait, TaskCreateable::TaskType Type>
class SyncRunningTask : public RunningTask
{
public:
    SyncRunningTask(FineTuneHDRImageScenePivot* pivot, Engine* engine, Options const& options)
        : m_pivot(pivot), m_engine(engine), m_options(options)
    {
    }
    ~SyncRunningTask() override = default;

    QVariant onRunning(QScopedPointer<ProgressDelegate> const&) override
    {
        // A chart may still be reading the pixels this task is about to change.
        m_pivot->pixelReaders().waitForReaders();
        HDRImage& image = m_pivot->currentRef();
        Trait::process(image, m_engine, m_options, nullptr);
        return ResultCarrierHelper<Options, Type>::create(image, m_options);
    }

private:
    FineTuneHDRImageScenePivot* m_pivot;
    Engine* m_engine;
    Options m_options;
};

namespace Private {

// A record of the same kind as `Options` stands on top of the history.
template <typename Options>
bool currentRecordIsOfKind(FineTuneHDRImageScenePivot* pivot)
{
    UndoCommand const* current = pivot->peekCurrentCommand();
    return current && current->type() == DataRecordUndoCommand<Options>::Type;
}

template <typename Trait>
struct IsRecomputedTrait
    : std::integral_constant<bool, std::is_same<Trait, AdjustmentRunningTrait>::value ||
                                       std::is_same<Trait, ApplyRunningTrait>::value>
{
};

} // namespace Private

// The image an asynchronous task starts from. An adjustment is computed on
// the image its run of records is computed on, so moving one slider again and
// again never piles changes up; its undo recomputes the record to restore on
// that image, and its redo the record re-applied on the image it was first
// computed on (which the history keeps with the redo side). Everything else
// starts from the current image.
template <typename Options, typename Trait, TaskCreateable::TaskType Type>
HDRImage fineTuneStartImage(FineTuneHDRImageScenePivot* pivot)
{
    if constexpr (Private::IsRecomputedTrait<Trait>::value) {
        if constexpr (Type == TaskCreateable::Do)
            return Private::currentRecordIsOfKind<Options>(pivot) ? pivot->peekCurrentImage() : pivot->current();
        else if constexpr (Type == TaskCreateable::Undo)
            return pivot->peekUndoImage();
        else
            return pivot->peekRedoImage();
    } else {
        return pivot->current();
    }
}

template <typename Trait, TaskCreateable::TaskType Type, bool Async>
class FineTuneRunningTaskCreator
{
public:
    // The caller owns the task.
    template <typename Engine, typename Options>
    static RunningTask* create(Engine* engine, Options& options, FineTuneHDRImageScenePivot* pivot)
    {
        if constexpr (Async)
            return new FineTuneRunningTask<Engine, Options, Trait, Type>(
                engine, fineTuneStartImage<Options, Trait, Type>(pivot), options);
        else
            return new SyncRunningTask<Engine, Options, Trait, Type>(pivot, engine, options);
    }
};

template <typename Engine, typename Options, typename Trait, TaskCreateable::TaskType Type, bool Async>
class FineTuneTaskCreator : public TaskCreateable
{
public:
    FineTuneTaskCreator(FineTuneHDRImageScenePivot* pivot, Engine* engine, Options const& options)
        : m_pivot(pivot), m_engine(engine), m_options(options)
    {
    }
    ~FineTuneTaskCreator() override = default;

    TaskType creationType() const override { return Type; }

    // LogicException "pivot is null", or "calling thread must be same to
    // pivot living thread"; the maker is unchanged then.
    RunningTask* create() override
    {
        if (!m_pivot)
            throw LogicException(QStringLiteral("pivot is null"));
        if (m_pivot->thread() != QThread::currentThread())
            throw LogicException(QStringLiteral("calling thread must be same to pivot living thread"));
        return FineTuneRunningTaskCreator<Trait, Type, Async>::create(m_engine, m_options, m_pivot);
    }

    bool isAsync() const override { return Async; }
    bool hasCommandType() const override { return true; }
    // For a clone dab the per-dab record's kind, not the whole stroke's.
    UndoCommand::CommandType commandType() const override { return DataRecordUndoCommand<Options>::Type; }

    Options const& options() const { return m_options; }

private:
    FineTuneHDRImageScenePivot* m_pivot;
    Engine* m_engine;
    Options m_options;
};

namespace Private {

// The red-eye and makeover clicks: worked out on the worker thread, undone
// and redone in place at once.
template <typename Trait, TaskCreateable::TaskType Type>
class SyncAsyncFineTuneTaskCreatorFactory
{
public:
    template <typename Engine, typename Options>
    static TaskCreateable* create(FineTuneHDRImageScenePivot* pivot, Engine* engine, Options const& options)
    {
        return new FineTuneTaskCreator<Engine, Options, Trait, Type, Type == TaskCreateable::Do>(pivot, engine,
                                                                                                 options);
    }
};

// Writes the image to `path` on the worker thread and then asks the program
// to close. A write that fails leaves the program open and an existing file
// as it was; a cancelled one ends as a cancellation, not as a failure.
class SavingRunningTask : public RunningTask
{
public:
    SavingRunningTask(QString const& path, HDRImage const& image);
    ~SavingRunningTask() override;

    QVariant onRunning(QScopedPointer<ProgressDelegate> const& delegate) override;

private:
    QString m_path;
    HDRImage m_image;
};

} // namespace Private
