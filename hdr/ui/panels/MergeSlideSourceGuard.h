// The guard a slide bar asks before it imports or removes sources.
#pragma once


#include <QObject>
#include <QPointer>
#include <QSize>

class MergeControlPanel;

// Asked by a slide bar before it imports or removes sources; a
// CancellationException makes the slide bar abandon the action.
class SlideSourceGuard : public QObject
{
    Q_OBJECT
public:
    explicit SlideSourceGuard(QObject* parent = nullptr);
    ~SlideSourceGuard() override;

    virtual void tryImport() = 0;
    virtual void tryRemove() = 0;

signals:
    void importEnableChanged(bool enabled);
    void removeEnableChanged(bool enabled);
    void constraintSizeChanged(QSize const& size);
};

class MergeSlideSourceGuard : public SlideSourceGuard
{
    Q_OBJECT
public:
    explicit MergeSlideSourceGuard(MergeControlPanel* panel);
    ~MergeSlideSourceGuard() override;

    void tryImport() override;
    void tryRemove() override;

private:
    void check();

    QPointer<MergeControlPanel> m_panel;
};
