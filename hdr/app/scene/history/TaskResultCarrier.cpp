#include "app/scene/history/TaskResultCarrier.h"

TaskResultCarrier::TaskResultCarrier() : m_type(TaskCreateable::Other) {}

TaskResultCarrier::TaskResultCarrier(TaskCreateable::TaskType type, HDRImage const& image)
    : m_type(type), m_image(image)
{
}

TaskResultCarrier::~TaskResultCarrier() = default;

int TaskResultCarrier::metaTypeId()
{
    static const int id = qRegisterMetaType<TaskResultCarrier>("TaskResultCarrier");
    return id;
}

UndoCommandResultCarrier::UndoCommandResultCarrier() : m_command(nullptr) {}

UndoCommandResultCarrier::UndoCommandResultCarrier(TaskCreateable::TaskType type, UndoCommand* command,
                                                   HDRImage const& image)
    : TaskResultCarrier(type, image), m_command(command)
{
}

UndoCommandResultCarrier::~UndoCommandResultCarrier() = default;

int UndoCommandResultCarrier::metaTypeId()
{
    static const int id = qRegisterMetaType<UndoCommandResultCarrier>("UndoCommandResultCarrier");
    return id;
}
