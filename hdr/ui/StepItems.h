// The step items of the merge and single RAW modes as the shell needs them:
// each shows a titled page; the first step's slide bar receives the command
// line's images. The step windows themselves fill these pages.
#pragma once

#include "app/MergeSlideSourceGuard.h"
#include "app/Navigator.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class ThumbnailSlideBar;

class StepPage : public QWidget
{
    Q_OBJECT
public:
    explicit StepPage(QString const& title, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }

private:
    QLabel* m_title;
};

// A step item with a titled page (deleted with the item unless the page
// stack deleted it first).
class TitledNavigateItem : public NavigateItem
{
    Q_OBJECT
public:
    explicit TitledNavigateItem(QString const& title);
    ~TitledNavigateItem() override;

    HDRImageScenePivot* pivot() const override { return nullptr; }
    QWidget* itemWidget() const override { return m_page; }

protected:
    StepPage* page() const { return m_page; }

private:
    QPointer<StepPage> m_page;
};

// The slide bar of the merge and split steps. Imports the paths of a
// LoadImage event after asking its guard, if it has one.
class ThumbnailSlideBar : public QWidget
{
    Q_OBJECT
public:
    explicit ThumbnailSlideBar(QWidget* parent = nullptr);

    void setSlideSourceGuard(SlideSourceGuard* guard) { m_guard = guard; }
    QStringList const& importedPaths() const { return m_paths; }

protected:
    bool event(QEvent* event) override;

private:
    QPointer<SlideSourceGuard> m_guard;
    QStringList m_paths;
    QLabel* m_summary;
};

// Takes part in both navigation protocols; the steps' windows add what they
// hand on.
class NotifiableStep : public ForwardNotifiable, public BackwardNotifiable
{
public:
    void afterForwardNavigateIn() override {}
    void beforeForwardNavigateOut() override {}
    void forwardTransfer(NavigateItem*) override {}
    void afterBackwardNavigateIn() override {}
    void beforeBackwardNavigateOut() override {}
    void backwardTransfer(NavigateItem*) override {}
};

// First steps: a page with the slide bar along its bottom.
class SlideNavigateItem : public TitledNavigateItem, public NotifiableStep
{
    Q_OBJECT
    Q_INTERFACES(ForwardNotifiable BackwardNotifiable)
public:
    explicit SlideNavigateItem(QString const& title);
    ThumbnailSlideBar* slideWidget() const { return m_slides; }

private:
    ThumbnailSlideBar* m_slides;
};

class MergeNavigateItem : public SlideNavigateItem
{
    Q_OBJECT
public:
    MergeNavigateItem();
};

class SplitNavigateItem : public SlideNavigateItem
{
    Q_OBJECT
public:
    SplitNavigateItem();
};

class AdjustmentsNavigateItem : public TitledNavigateItem, public NotifiableStep
{
    Q_OBJECT
    Q_INTERFACES(ForwardNotifiable BackwardNotifiable)
public:
    AdjustmentsNavigateItem();

};

// The last step; it takes the program's quit to stop its own work.
class FineTuneNavigateItem : public TitledNavigateItem
{
    Q_OBJECT
public:
    FineTuneNavigateItem();

protected:
    bool event(QEvent* event) override;
};
