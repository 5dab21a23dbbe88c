// Pivot repositories: switching, selecting, removing, reloading and
// collecting.
#include "../../ShellTestSupport.h"

#include "app/base/HDRException.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/view/HDRImageViewerBase.h"
#include "app/scene/phases/PhaseHDRImageScenePivot.h"
#include "app/scene/sources/PhasePivotsRepository.h"

#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

using hdrtest::filledImage;

namespace {

// The merge step's repository keeps default phase pivots; this one inserts
// them as the merge manager will, without its constraint handling.
class PhaseRepository : public AbstractPivotsRepositoryManager
{
public:
    int insertSource(HDRImage const& image) override
    {
        auto* pivot = new DefaultPhaseHDRImageScenePivot(new HDRImageScene);
        pivot->setParent(this);
        pivot->setImage(new PhaseImage(image, PhaseHDRImageScenePivot::Initialized));
        m_pivots.append(pivot);
        return m_pivots.size() - 1;
    }
    void setConstraint(MergeSourceConstraint const& c) { m_constraint = c; }
};

struct Filled
{
    PhaseRepository repo;
    HDRImageViewer viewer;
    explicit Filled(int count)
    {
        repo.setImageViewer(&viewer);
        for (int i = 0; i < count; ++i)
            repo.insertSource(filledImage(10 + i, 10));
    }
};

TEST(PivotsRepositoryTest, SwitchingActivatesAndSelects)
{
    Filled f(3);
    QSignalSpy changed(&f.repo, &PhasePivotsRepository::scenePivotChanged);
    QSignalSpy index(&f.repo, &PhasePivotsRepository::scenePivotIndexChanged);

    f.repo.switchSource(-1, 0);
    EXPECT_EQ(f.repo.activatedPivot(), f.repo.allPivots()[0]);
    EXPECT_EQ(f.viewer.scenePivot(), f.repo.allPivots()[0]);
    EXPECT_EQ(f.repo.selectedIndex(), QList<int>({0}));
    f.repo.switchSource(0, 1);
    EXPECT_EQ(f.repo.selectedIndex(), QList<int>({1}));
    EXPECT_EQ(f.repo.selectedHDRImages().first().width(), 11);

    EXPECT_EQ(hdrtest::failureOf([&] { f.repo.switchSource(2, 2); }), "previous slide item is equal to current");
    EXPECT_EQ(hdrtest::failureOf([&] { f.repo.switchSource(1, 3); }), "index out of range");
    EXPECT_EQ(f.repo.activatedPivot(), f.repo.allPivots()[1]);

    changed.clear();
    index.clear();
    f.repo.switchSource(1, -1);
    EXPECT_EQ(f.repo.activatedPivot(), nullptr);
    EXPECT_EQ(f.viewer.scenePivot(), nullptr);
    EXPECT_TRUE(f.repo.selectedIndex().isEmpty());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<PhaseHDRImageScenePivot*>(), nullptr);
    EXPECT_EQ(changed[0][1].value<PhaseHDRImageScenePivot*>(), nullptr);
    ASSERT_EQ(index.count(), 1);
    EXPECT_EQ(index[0][0].toInt(), 1);
    EXPECT_EQ(index[0][1].toInt(), -1);

    QSignalSpy selected(&f.repo, &PhasePivotsRepository::sceneSelectedChanged);
    f.repo.selectSources({2, 0});
    EXPECT_EQ(selected.count(), 1);
    QList<int> widths;
    for (HDRImage const& image : f.repo.selectedHDRImages())
        widths << image.width();
    EXPECT_EQ(widths, QList<int>({12, 10}));
    EXPECT_EQ(f.repo.allHDRImages().size(), 3);
    EXPECT_EQ(f.repo.first().width(), 10);
}

TEST(PivotsRepositoryTest, RemovingKeepsTheSelectionOnItsPivots)
{
    Filled f(4);
    const QList<PhaseHDRImageScenePivot*> pivots = f.repo.allPivots();
    f.repo.selectSources({0, 2, 3});
    QSignalSpy count(&f.repo, &PhasePivotsRepository::scenePivotCountChanged);
    f.repo.removeSource(1);
    EXPECT_EQ(f.repo.selectedIndex(), QList<int>({0, 1, 2}));
    EXPECT_EQ(f.repo.selectedPivots(), QList<PhaseHDRImageScenePivot*>({pivots[0], pivots[2], pivots[3]}));
    ASSERT_EQ(count.count(), 1);
    EXPECT_EQ(count[0][0].toInt(), 4);
    EXPECT_EQ(count[0][1].toInt(), 3);

    f.repo.removeSource(1); // a selected one
    EXPECT_EQ(f.repo.selectedPivots(), QList<PhaseHDRImageScenePivot*>({pivots[0], pivots[3]}));
    f.repo.removeSource(7); // outside: nothing removed, still counted
    EXPECT_EQ(f.repo.allPivots().size(), 2);

    // Deletion waits for the event loop.
    QPointer<PhaseHDRImageScenePivot> removed(pivots[1]);
    EXPECT_FALSE(removed.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(removed.isNull());
}

TEST(PivotsRepositoryTest, RemovingTheLastSourceResetsTheConstraint)
{
    Filled f(1);
    f.repo.setConstraint(MergeSourceConstraint(Format8Bit, 10, 10));
    QStringList order;
    QObject::connect(&f.repo, &PhasePivotsRepository::scenePivotEmpty, [&] { order << "empty"; });
    QObject::connect(&f.repo, &PhasePivotsRepository::scenePivotCountChanged,
                     [&](qint32 a, qint32 b) { order << QString("count %1 %2").arg(a).arg(b); });
    f.repo.removeSource(0);
    EXPECT_EQ(order, QStringList({"empty", "count 1 0"}));
    EXPECT_FALSE(f.repo.constraint().isSet());
    EXPECT_EQ(f.repo.constraint().width, -1);
    EXPECT_TRUE(f.repo.first().isNull());
}

TEST(PivotsRepositoryTest, RandomEditsKeepSelectionAndActivePivotConsistent)
{
    QRandomGenerator random(1217);
    Filled f(0);
    for (int step = 0; step < 300; ++step) {
        const int count = f.repo.allPivots().size();
        PhaseHDRImageScenePivot* active = f.repo.activatedPivot();
        const int active_index = f.repo.allPivots().indexOf(active);
        switch (random.bounded(4)) {
        case 0: f.repo.insertSource(filledImage(8, 8)); break;
        case 1:
            if (count > 0) {
                const int index = random.bounded(count);
                if (active_index == index)
                    f.repo.switchSource(index, -1); // as the slide bar does
                PhaseHDRImageScenePivot* gone = f.repo.allPivots()[index];
                QList<PhaseHDRImageScenePivot*> expected = f.repo.selectedPivots();
                expected.removeAll(gone);
                f.repo.removeSource(index);
                ASSERT_EQ(f.repo.selectedPivots(), expected);
            }
            break;
        case 2:
            if (count > 0) {
                const int target = random.bounded(count);
                if (target != active_index)
                    f.repo.switchSource(active_index, target);
            }
            break;
        case 3:
            if (count > 0)
                f.repo.selectSources({random.bounded(count), random.bounded(count)});
            break;
        }
        for (int index : f.repo.selectedIndex())
            ASSERT_TRUE(index >= 0 && index < f.repo.allPivots().size());
        if (f.repo.activatedPivot()) {
            ASSERT_TRUE(f.repo.allPivots().contains(f.repo.activatedPivot()));
        }
        ASSERT_EQ(f.viewer.scenePivot() == nullptr, f.repo.activatedPivot() == nullptr);
    }
}

TEST(PivotsRepositoryTest, ReloadAndCollect)
{
    const unsigned I = PhaseHDRImageScenePivot::Initialized, A = MergeEnginePhases::Aligned;
    Filled f(2);
    PhaseHDRImageScenePivot* aligned = f.repo.allPivots()[0];
    aligned->setImage(new PhaseImage(filledImage(50, 40), A));

    EXPECT_EQ(hdrtest::failureOf([&] { f.repo.reloadAt(filledImage(5, 5), 2); }), "index out of range");
    EXPECT_EQ(hdrtest::failureOf([&] { f.repo.reloadAt(filledImage(5, 5), -1); }), "index out of range");

    // In place: the aligned image stays on top and shown.
    f.repo.reloadAt(filledImage(70, 10), 0);
    EXPECT_EQ(aligned->phaseImageByPhase(I)->image().width(), 70);
    EXPECT_EQ(aligned->topPhase()->phase(), A);
    EXPECT_EQ(aligned->getHDRScene()->sceneRect().width(), 50);

    // An emptied pivot gets the image through setImage.
    PhaseHDRImageScenePivot* plain = f.repo.allPivots()[1];
    plain->revertByPhase(I);
    f.repo.reloadAt(filledImage(33, 10), 1);
    EXPECT_EQ(plain->current().width(), 33);
    EXPECT_EQ(plain->getHDRScene()->sceneRect().width(), 33);

    f.repo.collectSource();
    EXPECT_EQ(plain->topPhase(), nullptr);
    EXPECT_EQ(plain->getHDRScene()->previewItem(), nullptr);
    EXPECT_TRUE(aligned->phaseImageByPhase(I)->image().isNull());
    EXPECT_EQ(aligned->current().width(), 50);
    f.repo.collectSource(); // again: nothing left to free, nothing breaks
    EXPECT_EQ(aligned->current().width(), 50);
}

TEST(PivotsRepositoryTest, SplitManager)
{
    SplitPivotsManager manager;
    QSignalSpy first(&manager, &PhasePivotsRepository::scenePivotEmptyChanged);
    QSignalSpy count(&manager, &PhasePivotsRepository::scenePivotCountChanged);
    EXPECT_EQ(manager.insertSource(filledImage(9, 9)), 0);
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(manager.insertSource(filledImage(9, 9)), 1);
    EXPECT_EQ(first.count(), 1);
    EXPECT_TRUE(count.isEmpty());
    EXPECT_EQ(manager.allPivots()[1]->parent(), &manager);
    EXPECT_EQ(hdrtest::failureOf([&] { manager.selectSources({0}); }), "not supported");

    manager.collectSource(); // split pivots hold only their source
    EXPECT_EQ(manager.allPivots()[0]->topPhase(), nullptr);
    manager.collectSource();
    // No viewer attached: switching still changes the active pivot.
    manager.switchSource(-1, 1);
    EXPECT_EQ(manager.activatedPivot(), manager.allPivots()[1]);
}

} // namespace
