// The history record of one fine-tune change: a copy of the change's options
// (for the pixel tools with the pixels the change overwrote). Each options
// type is its own kind of record with its own type id, handed out at start-up
// by registerFineTuneCommandTypes(). ResultCarrierHelper packs a task's
// outcome into the carrier the queue's notifiee applies.
#pragma once

#include "app/options/ContinuousOptionsWrapper.h"
#include "app/options/UndoPixelOptionsWrapper.h"
#include "app/images/HDRImage.h"
#include "app/base/UndoCommand.h"
#include "app/tasks/TaskCreateable.h"
#include "app/scene/history/TaskResultCarrier.h"

#include <QVariant>

namespace Private {
template <typename Options>
struct RecordCategory
{
    static constexpr int value = 0;
};
template <typename Options>
struct RecordCategory<UndoPixelOptionsWrapper<Options> >
{
    static constexpr int value = 1;
};
} // namespace Private

template <typename Options>
class DataRecordUndoCommand : public UndoCommand
{
public:
    explicit DataRecordUndoCommand(Options const& options) : UndoCommand(Type), m_options(options) {}
    ~DataRecordUndoCommand() override = default;

    // 0 for data records, 1 for the records that carry saved pixels.
    int category() const override { return Private::RecordCategory<Options>::value; }

    Options const& options() const { return m_options; }

    // Written once at start-up, before any second thread exists.
    static inline UndoCommand::CommandType Type = 0;

private:
    Options m_options;
};

// A record the history does not keep itself but looks into: a clone dab
// tells whether its stroke goes on, and the last dab becomes the stroke's one
// record.
class ContinuousOptionsFetch
{
public:
    virtual ~ContinuousOptionsFetch();
    virtual bool isContinuing() = 0;
    // A new whole-stroke record; the caller owns it.
    virtual UndoCommand* unwrap() const = 0;
};

template <>
class DataRecordUndoCommand<CloneBrushStrokeWrapper> : public UndoCommand, public ContinuousOptionsFetch
{
public:
    explicit DataRecordUndoCommand(CloneBrushStrokeWrapper const& options);
    ~DataRecordUndoCommand() override;

    int category() const override;
    bool isContinuing() override;
    UndoCommand* unwrap() const override;

    CloneBrushStrokeWrapper const& options() const { return m_options; }

    static inline UndoCommand::CommandType Type = 0;

private:
    CloneBrushStrokeWrapper m_options;
};

// Hands out the type ids of every fine-tune record kind, in their fixed order,
// after the initial record's and the raw-set record's. Called once at start-up.
void registerFineTuneCommandTypes();

template <typename Options, TaskCreateable::TaskType Kind>
struct ResultCarrierHelper
{
    static QVariant create(HDRImage const& image, Options const& options)
    {
        if constexpr (Kind == TaskCreateable::Do) {
            UndoCommandResultCarrier carrier(Kind, new DataRecordUndoCommand<Options>(options), image);
            return QVariant(UndoCommandResultCarrier::metaTypeId(), &carrier);
        } else {
            (void)options;
            TaskResultCarrier carrier(Kind, image);
            return QVariant(TaskResultCarrier::metaTypeId(), &carrier);
        }
    }
};
