#include "app/scene/history/UndoHDRImageScenePivot.h"

#include "app/base/HDRException.h"
#include "app/scene/history/DataRecordUndoCommand.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/base/UndoCommand.h"

#include <memory>

UndoHDRImageScenePivot::UndoHDRImageScenePivot(QObject* parent) : HDRImageScenePivot(parent) {}

UndoHDRImageScenePivot::~UndoHDRImageScenePivot() = default;

DefaultUndoHDRImageScenePivot::CommandCategory::CommandCategory() : m_type(0) {}

DefaultUndoHDRImageScenePivot::CommandCategory::CommandCategory(UndoCommand* command, HDRImage const& image)
    : m_commands{command}, m_type(command->type()), m_image(image)
{
}

UndoCommand* DefaultUndoHDRImageScenePivot::CommandCategory::takeFirst()
{
    UndoCommand* command = m_commands.front();
    m_commands.pop_front();
    return command;
}

UndoCommand* DefaultUndoHDRImageScenePivot::CommandCategory::takeLast()
{
    UndoCommand* command = m_commands.back();
    m_commands.pop_back();
    return command;
}

void DefaultUndoHDRImageScenePivot::CommandCategory::check(UndoCommand* command) const
{
    if (!command || command->type() != m_type)
        throw InvalidArgumentException(QStringLiteral("invalid command push back"));
}

void DefaultUndoHDRImageScenePivot::CommandCategory::push_front(UndoCommand* command)
{
    check(command);
    m_commands.push_front(command);
}

void DefaultUndoHDRImageScenePivot::CommandCategory::push_back(UndoCommand* command)
{
    check(command);
    m_commands.push_back(command);
}

DefaultUndoHDRImageScenePivot::DefaultUndoHDRImageScenePivot() : m_position(m_history.end()) {}

DefaultUndoHDRImageScenePivot::~DefaultUndoHDRImageScenePivot()
{
    deleteAll();
}

HDRImage DefaultUndoHDRImageScenePivot::current() const
{
    return m_current;
}

void DefaultUndoHDRImageScenePivot::setImageUndoCommand(UndoCommand* command, HDRImage const& image)
{
    if (command->category() == 2) {
        // A clone dab: the history only takes the finished stroke.
        std::unique_ptr<UndoCommand> dab(command);
        auto* fetch = dynamic_cast<ContinuousOptionsFetch*>(command);
        m_strokeOpen = fetch && fetch->isContinuing();
        if (fetch && !fetch->isContinuing())
            setNormalImageUndoCommand(fetch->unwrap(), image);
        // A dab paints in place: the preview needs only its rectangle, where
        // remaking all of it would cost a whole picture per dab.
        auto* stroke = dynamic_cast<DataRecordUndoCommand<CloneBrushStrokeWrapper>*>(command);
        if (stroke && sharesPixels(image, m_current)) {
            const QRect region = stroke->options().record().options().region();
            getWritableHDRScene()->refreshSceneRegion(image, region.intersected(QRect(QPoint(0, 0), image.imageSize())));
            m_current = image;
            emit sceneImageChanged();
            return;
        }
    } else {
        setNormalImageUndoCommand(command, image);
    }
    show(image);
}

bool DefaultUndoHDRImageScenePivot::sharesPixels(HDRImage const& a, HDRImage const& b)
{
    return !a.isNull() && !b.isNull() && a.imageSize() == b.imageSize() && a.format() == b.format()
           && a.constScanLine(0) == b.constScanLine(0);
}

void DefaultUndoHDRImageScenePivot::setNormalImageUndoCommand(UndoCommand* command, HDRImage const& image)
{
    if (m_history.empty()) {
        m_history.emplace_back(command, image);
        m_position = m_history.begin();
        return;
    }
    const Position redoSide = std::next(m_position);
    for (Position it = redoSide; it != m_history.end(); ++it)
        deleteRecords(*it);
    m_history.erase(redoSide, m_history.end());
    if (command->type() == m_position->type()) {
        m_position->push_back(command);
        return;
    }
    m_position = m_history.insert(m_history.end(), CommandCategory(command, m_current));
}

void DefaultUndoHDRImageScenePivot::undo(HDRImage const& image)
{
    if (!canUndo())
        return;
    UndoCommand* command = m_position->takeLast();
    const Position next = std::next(m_position);
    if (next != m_history.end() && next->type() == m_position->type())
        next->push_front(command);
    else
        m_history.insert(next, CommandCategory(command, m_position->image()));
    if (m_position->isEmpty()) {
        // Only a category after the first can run empty (canUndo).
        const Position emptied = m_position--;
        m_history.erase(emptied);
    }
    show(image);
}

void DefaultUndoHDRImageScenePivot::redo(HDRImage const& image)
{
    if (!canRedo())
        return;
    const Position next = std::next(m_position);
    UndoCommand* command = next->takeFirst();
    if (next->type() == m_position->type())
        m_position->push_back(command);
    else
        m_position = m_history.insert(next, CommandCategory(command, m_current));
    if (next->isEmpty())
        m_history.erase(next);
    show(image);
}

bool DefaultUndoHDRImageScenePivot::canUndo() const
{
    if (m_history.empty() || m_strokeOpen)
        return false;
    return m_position != m_history.begin() || m_position->count() > 1;
}

bool DefaultUndoHDRImageScenePivot::canRedo() const
{
    return !m_history.empty() && !m_strokeOpen && std::next(m_position) != m_history.end();
}

UndoCommand* DefaultUndoHDRImageScenePivot::peekCurrentCommand()
{
    return m_history.empty() ? nullptr : m_position->last();
}

UndoCommand* DefaultUndoHDRImageScenePivot::peekUndoCommand()
{
    if (!canUndo())
        return nullptr;
    if (m_position->count() > 1)
        return m_position->lastButOne();
    return std::prev(m_position)->last();
}

UndoCommand* DefaultUndoHDRImageScenePivot::peekRedoCommand()
{
    return canRedo() ? std::next(m_position)->first() : nullptr;
}

HDRImage DefaultUndoHDRImageScenePivot::peekCurrentImage()
{
    return m_history.empty() ? HDRImage() : m_position->image();
}

HDRImage DefaultUndoHDRImageScenePivot::peekUndoImage()
{
    return canUndo() ? m_position->image() : HDRImage();
}

HDRImage DefaultUndoHDRImageScenePivot::peekRedoImage()
{
    return canRedo() ? std::next(m_position)->image() : HDRImage();
}

UndoCommand* DefaultUndoHDRImageScenePivot::findLastestUndoCommand(unsigned int type) const
{
    if (m_history.empty())
        return nullptr;
    for (auto it = std::make_reverse_iterator(std::next(Position(m_position))); it != m_history.rend(); ++it) {
        const std::list<UndoCommand*> records = it->commands();
        for (auto record = records.rbegin(); record != records.rend(); ++record)
            if ((*record)->type() == type)
                return *record;
    }
    return nullptr;
}

void DefaultUndoHDRImageScenePivot::clear()
{
    m_strokeOpen = false;
    deleteAll();
    m_current = HDRImage();
}

void DefaultUndoHDRImageScenePivot::show(HDRImage const& image)
{
    getWritableHDRScene()->setSceneImage(image);
    m_current = image;
    emit sceneImageChanged();
}

void DefaultUndoHDRImageScenePivot::deleteRecords(CommandCategory const& category)
{
    for (UndoCommand* command : category.commands())
        delete command;
}

void DefaultUndoHDRImageScenePivot::deleteAll()
{
    for (CommandCategory const& category : m_history)
        deleteRecords(category);
    m_history.clear();
    m_position = m_history.end();
}
