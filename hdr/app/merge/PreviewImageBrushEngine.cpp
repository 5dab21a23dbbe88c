#include "app/merge/PreviewImageBrushEngine.h"

#include "app/base/HDRException.h"
#include "engine/retouch/PaintBrushCommand.h"

#include <memory>
#include <vector>

struct PreviewImageBrushEngine::PrivateData
{
    std::unique_ptr<HDREngine::PaintBrushCommand> command{new HDREngine::PaintBrushCommand};
    QList<PreviewBrushData> records;
};

namespace {
// The one place where the engine's brush mode becomes the command's paint mode.
HDREngine::PaintMode paintModeOf(PreviewImageBrushEngine::BrushMode mode)
{
    switch (mode) {
    case PreviewImageBrushEngine::BrushOut:
        return HDREngine::PaintMode::BrushOut;
    case PreviewImageBrushEngine::Erase:
        return HDREngine::PaintMode::Erase;
    case PreviewImageBrushEngine::BrushIn:
        break;
    }
    return HDREngine::PaintMode::BrushIn;
}
} // namespace

PreviewImageBrushEngine::PreviewImageBrushEngine() : m_d(new PrivateData) {}

PreviewImageBrushEngine::~PreviewImageBrushEngine()
{
    delete m_d;
}

void PreviewImageBrushEngine::updateBrushData(int index, QVector<QPoint> const& points, BrushMode mode, int size)
{
    if (index < 0 || index >= m_d->records.size())
        throw InvalidArgumentException(QStringLiteral("primary index out of range"));
    if (size < 1 || size > 1024)
        throw InvalidArgumentException(QStringLiteral("brush size out of range"));
    // A stroke without points paints nothing (the command requires one).
    if (points.isEmpty())
        return;
    std::vector<HDREngine::HDRPoint<double>> list;
    list.reserve(std::size_t(points.size()));
    for (QPoint const& p : points)
        list.push_back({double(p.x()), double(p.y())});
    HDREngine::PaintBrushCommand& command = *m_d->command;
    command.setBaseDataIndex(index);
    command.setPointList(list);
    command.setBurshSize(size);
    command.setPaintMode(paintModeOf(mode));
    if (!command.doImpl())
        throw HDRException(QStringLiteral("brush command execute failed"));
}

void PreviewImageBrushEngine::setBrushDataSet(QList<PreviewBrushData> const& records)
{
    if (records.isEmpty())
        throw InvalidArgumentException(QStringLiteral("data set is empty"));
    if (!m_d->records.isEmpty())
        reset();
    m_d->records = records;
    for (PreviewBrushData const& record : records)
        m_d->command->addHandlerData(record.data());
}

QList<PreviewBrushData> PreviewImageBrushEngine::brushDataSet() const
{
    return m_d->records;
}

void PreviewImageBrushEngine::reset()
{
    m_d->command.reset(new HDREngine::PaintBrushCommand);
    m_d->records.clear();
}
