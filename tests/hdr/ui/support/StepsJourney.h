// The merge program's three steps behind its navigator, in a window of their
// own, as the application builds them: photos posted as the start-up files,
// then the step buttons pressed.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class AdjustmentsNavigateItem;
class FineTuneNavigateItem;
class HDRStackedWidget;
class MergeNavigateItem;
class Navigator;
class QPushButton;

namespace uitest {

class StepsJourney
{
public:
    explicit StepsJourney(QSize size = QSize(1100, 760));
    ~StepsJourney();
    StepsJourney(StepsJourney const&) = delete;
    StepsJourney& operator=(StepsJourney const&) = delete;

    // Whether the window was shown.
    bool exposed() const { return m_exposed; }
    void load(QStringList const& paths);
    // Presses the button once it is enabled and lets the step change happen:
    // the compose event, its collect answer and any work they start on the
    // pool, until the navigator shows `step` (10 s at most on a loaded
    // machine).
    void press(QPushButton* button, int step);
    // From the merge step to the fine-tune step: two Process presses, the
    // adjustments settled in between. Says whether step 3 was reached.
    bool processTwice();

    // The merge panel reads and writes its options in the user's store.
    QTemporaryDir settings;
    MergeNavigateItem* merge = nullptr;
    AdjustmentsNavigateItem* adjustments = nullptr;
    FineTuneNavigateItem* fineTune = nullptr;
    std::unique_ptr<Navigator> navigator;
    std::unique_ptr<HDRStackedWidget> pages;

private:
    bool m_exposed = false;
};

} // namespace uitest
