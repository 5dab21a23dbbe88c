// The busy progress of the version commands as the program shows it: the
// values a counting loop hands on through ProgressSteps paint what every
// value would.
#include "commands/undo/VersionChangeSets.h"
#include "ui/dialogs/DialogPrompt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProgressBar>
#include <QProgressDialog>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

// The program's busy maker while a test runs.
class BusyMakerInstalled
{
public:
    BusyMakerInstalled() { UserPrompt::installBusyMaker(&DialogBusy::make); }
    ~BusyMakerInstalled() { UserPrompt::installBusyMaker(nullptr); }
};

// What a progress bar paints while a loop counts through `values`, handed
// to its dialog one by one or through ProgressSteps; with the number of
// value changes the bar saw.
struct ProgressPaints
{
    QList<int> painted;
    int changes = 0;
    bool visibleAfter = false;
};

class ProgressPaintRecorder : public QObject
{
public:
    explicit ProgressPaintRecorder(QProgressBar* bar) : m_bar(bar) { bar->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_bar && event->type() == QEvent::Paint)
            painted.append(m_bar->value());
        return false;
    }
    QList<int> painted;

private:
    QProgressBar* m_bar;
};

ProgressPaints progressPaintsOf(int maximum, const QList<int>& values, bool stepped, int width = 0)
{
    const BusyMakerInstalled maker;
    const std::unique_ptr<UserPrompt::Busy> progress =
        versioncmd::progressDialog(QStringLiteral("Removing versions"), maximum, width == 0);
    auto* busy = dynamic_cast<DialogBusy*>(progress.get());
    if (!busy) {
        ADD_FAILURE() << "the progress is not the program's dialog";
        return {};
    }
    QProgressDialog* dialog = &busy->dialog();
    if (width != 0) {
        dialog->resize(width, dialog->sizeHint().height());
        dialog->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    QProgressBar* bar = dialog->findChild<QProgressBar*>();
    ProgressPaints result;
    if (!bar)
        return result;
    ProgressPaintRecorder recorder(bar);
    QObject::connect(bar, &QProgressBar::valueChanged, [&result](int) { ++result.changes; });
    versioncmd::ProgressSteps steps(busy);
    for (const int value : values) {
        if (stepped)
            steps.setValue(value);
        else
            dialog->setValue(value);
    }
    result.painted = recorder.painted;
    result.visibleAfter = dialog->isVisible();
    return result;
}

TEST(RemoveProgressSteps, PaintTheValuesThatEveryValuePaints)
{
    std::mt19937 random(4111);
    struct Case
    {
        int maximum;
        QList<int> values;
        int width;
    };
    QList<Case> cases;
    for (const int maximum : {1, 50, 150, 199, 300, 3000, 3001}) {
        QList<int> values;
        for (int i = 1; i <= maximum; ++i)
            values.append(i);
        cases.append({maximum, values, 0});
    }
    // Uneven steps, some repeated, ending short of the end or at it.
    for (int round = 0; round < 6; ++round) {
        const int maximum = 500 + int(random() % 5000);
        QList<int> values;
        for (int value = 0; value < maximum - int(round % 2) * 20;) {
            value += int(random() % 40);
            values.append(std::min(value, maximum));
        }
        cases.append({maximum, values, 0});
    }
    // So wide a bar that its chunks grow before its text changes.
    QList<int> wide;
    for (int i = 1; i <= 3000; ++i)
        wide.append(i);
    cases.append({3000, wide, 4000});
    for (const Case& each : qAsConst(cases)) {
        const ProgressPaints plain = progressPaintsOf(each.maximum, each.values, false, each.width);
        const ProgressPaints stepped = progressPaintsOf(each.maximum, each.values, true, each.width);
        EXPECT_EQ(stepped.painted, plain.painted) << "maximum " << each.maximum << " width " << each.width;
        EXPECT_EQ(stepped.visibleAfter, plain.visibleAfter) << "maximum " << each.maximum;
        if (each.maximum >= 300 && each.width == 0) {
            // The dialog shows and repaints as the loop goes, with far fewer
            // values handed on.
            EXPECT_GT(plain.painted.size(), 20) << "maximum " << each.maximum;
            EXPECT_LT(stepped.changes, plain.changes) << "maximum " << each.maximum;
            if (each.values.size() == each.maximum && each.maximum >= 3000) {
                EXPECT_LT(stepped.changes * 10, plain.changes) << "maximum " << each.maximum;
            }
        }
    }
}

} // namespace
