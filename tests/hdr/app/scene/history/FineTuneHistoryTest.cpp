// The fine-tune history: the record kinds and their ids, the clone stroke's
// dab records, the result carriers, and the undoable pivot's categories.
#include "../../ShellTestSupport.h"

#include "app/base/HDRException.h"
#include "app/options/AdjustBrightContrastOptions.h"
#include "app/options/AdjustFillLightClarityOptions.h"
#include "app/options/BlemishFixerOptions.h"
#include "app/options/CropOptions.h"
#include "app/options/HighPassOptions.h"
#include "app/options/LocalToneMappingOptions.h"
#include "app/options/NoiseRemovalOptions.h"
#include "app/options/RedEyeOptions.h"
#include "app/options/SmartAdjustOptions.h"
#include "app/options/StraightenOptions.h"
#include "app/options/ThinifyOptions.h"
#include "app/options/ToothbrushOptions.h"
#include "app/options/WhiteBalanceOptions.h"
#include "app/scene/history/DataRecordUndoCommand.h"
#include "app/scene/history/FineTuneHDRImageScenePivot.h"
#include "app/scene/view/HDRImageScene.h"
#include "app/scene/history/TaskResultCarrier.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

using hdrtest::filledImage;

TEST(FineTuneRecordsTest, KindsGetTheirIdsInTableOrder)
{
    EXPECT_EQ(UndoCommand::InitType, 0u);
    EXPECT_EQ(SupportedCommandType::RawSetCommand, 1u);
    const std::vector<std::pair<const char*, unsigned int> > ids = {
        {"suntan", DataRecordUndoCommand<UndoPixelOptionsWrapper<SuntanBrushOptions> >::Type},
        {"clone dab", DataRecordUndoCommand<CloneBrushStrokeWrapper>::Type},
        {"red eye", DataRecordUndoCommand<UndoPixelOptionsWrapper<RedEyeOptions> >::Type},
        {"straighten", DataRecordUndoCommand<UndoPixelOptionsWrapper<StraightenOptions> >::Type},
        {"crop", DataRecordUndoCommand<UndoPixelOptionsWrapper<CropOptions> >::Type},
        {"eye drop", DataRecordUndoCommand<UndoPixelOptionsWrapper<EyeDropOptions> >::Type},
        {"toothbrush", DataRecordUndoCommand<UndoPixelOptionsWrapper<ToothbrushOptions> >::Type},
        {"blemish", DataRecordUndoCommand<UndoPixelOptionsWrapper<BlemishFixerOptions> >::Type},
        {"thinify", DataRecordUndoCommand<UndoPixelOptionsWrapper<ThinifyOptions> >::Type},
        {"quarter turn", DataRecordUndoCommand<double>::Type},
        {"local tone mapping", DataRecordUndoCommand<LocalToneMappingOptions>::Type},
        {"high pass", DataRecordUndoCommand<HighPassOptions>::Type},
        {"white balance", DataRecordUndoCommand<WhiteBalanceOptions>::Type},
        {"fill light", DataRecordUndoCommand<AdjustFillLightClarityOptions>::Type},
        {"bright contrast", DataRecordUndoCommand<AdjustBrightContrastOptions>::Type},
        {"noise removal", DataRecordUndoCommand<NoiseRemovalOptions>::Type},
        {"smart adjust", DataRecordUndoCommand<SmartAdjustOptions>::Type},
        {"clone stroke", DataRecordUndoCommand<UndoPixelOptionsWrapper<CloneBrushOptions> >::Type},
    };
    const unsigned int expected[] = {2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 2008,
                                     1000, 2009, 2010, 2011, 2012, 2013, 2014, 2015, 2016};
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i].second, expected[i]) << ids[i].first;
    // A second registration run hands out nothing new.
    registerFineTuneCommandTypes();
    EXPECT_EQ(DataRecordUndoCommand<UndoPixelOptionsWrapper<CloneBrushOptions> >::Type, 2016u);
}

TEST(FineTuneRecordsTest, CategoriesAndStrokeStates)
{
    const DataRecordUndoCommand<AdjustBrightContrastOptions> data{AdjustBrightContrastOptions()};
    const DataRecordUndoCommand<double> turn(90.0);
    const DataRecordUndoCommand<UndoPixelOptionsWrapper<RedEyeOptions> > pixels{
        UndoPixelOptionsWrapper<RedEyeOptions>(RedEyeOptions(QPoint(3, 4), 2.0))};
    EXPECT_EQ(data.category(), 0);
    EXPECT_EQ(data.type(), DataRecordUndoCommand<AdjustBrightContrastOptions>::Type);
    EXPECT_EQ(turn.category(), 0);
    EXPECT_EQ(turn.options(), 90.0);
    EXPECT_EQ(pixels.category(), 1);
    EXPECT_EQ(pixels.options().options().point(), QPoint(3, 4));

    const std::pair<ContinuousOptionsWrapperNS::State, bool> states[] = {
        {ContinuousOptionsWrapperNS::Idle, false},
        {ContinuousOptionsWrapperNS::Pressed, true},
        {ContinuousOptionsWrapperNS::Moved, true},
        {ContinuousOptionsWrapperNS::Released, false},
    };
    for (auto const& [state, continuing] : states) {
        CloneBrushStrokeWrapper wrapper;
        wrapper.setState(state);
        DataRecordUndoCommand<CloneBrushStrokeWrapper> dab(wrapper);
        EXPECT_EQ(dab.category(), 2);
        EXPECT_EQ(dab.isContinuing(), continuing) << int(state);
        EXPECT_EQ(!dab.options().stroke().isNull(), state == ContinuousOptionsWrapperNS::Pressed);
    }
}

TEST(FineTuneRecordsTest, StrokePairIsSharedAndReplacedOnPress)
{
    CloneBrushStrokeWrapper wrapper;
    wrapper.setState(ContinuousOptionsWrapperNS::Pressed);
    const auto first = wrapper.stroke();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->second.isNull());
    const CloneBrushStrokeWrapper copy = wrapper;
    wrapper.setState(ContinuousOptionsWrapperNS::Moved);
    EXPECT_EQ(wrapper.stroke(), first);
    EXPECT_EQ(copy.stroke(), first);
    wrapper.setState(ContinuousOptionsWrapperNS::Pressed);
    EXPECT_NE(wrapper.stroke(), first);
    wrapper.record().setOrigin(QPoint(5, 6));
    wrapper.clear();
    EXPECT_EQ(wrapper.state(), ContinuousOptionsWrapperNS::Idle);
    EXPECT_TRUE(wrapper.stroke().isNull());
    EXPECT_EQ(wrapper.record().origin(), QPoint());
}

TEST(FineTuneRecordsTest, UnwrapSharesTheSavedBlock)
{
    HDRPixels block = HDRPixels::fromStoredHDRImage(filledImage(5, 3));
    CloneBrushStrokeWrapper wrapper(UndoPixelOptionsWrapper<CloneBrushOptions>(CloneBrushOptions().setSize(7), block,
                                                                              QPoint(2, 1)));
    wrapper.setState(ContinuousOptionsWrapperNS::Released);
    const DataRecordUndoCommand<CloneBrushStrokeWrapper> dab(wrapper);
    std::unique_ptr<UndoCommand> stroke(dab.unwrap());
    auto* whole = dynamic_cast<DataRecordUndoCommand<UndoPixelOptionsWrapper<CloneBrushOptions> >*>(stroke.get());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->type(), 2016u);
    EXPECT_EQ(whole->category(), 1);
    EXPECT_EQ(whole->options().pixels().data(), block.data());
    EXPECT_EQ(whole->options().origin(), QPoint(2, 1));
    EXPECT_EQ(whole->options().options().size(), 7);
}

TEST(FineTuneRecordsTest, CarriersPerTaskKind)
{
    const TaskResultCarrier plain;
    EXPECT_EQ(plain.type(), TaskCreateable::Other);
    EXPECT_TRUE(plain.image().isNull());
    const UndoCommandResultCarrier record;
    EXPECT_EQ(record.type(), TaskCreateable::Other);
    EXPECT_EQ(record.command(), nullptr);

    const HDRImage image = filledImage(3, 2);
    AdjustBrightContrastOptions options;
    options.brightness = 12;
    const QVariant done = ResultCarrierHelper<AdjustBrightContrastOptions, TaskCreateable::Do>::create(image, options);
    EXPECT_STREQ(done.typeName(), "UndoCommandResultCarrier");
    const UndoCommandResultCarrier carrier = done.value<UndoCommandResultCarrier>();
    EXPECT_EQ(carrier.type(), TaskCreateable::Do);
    EXPECT_EQ(carrier.image().constBits(), image.constBits());
    std::unique_ptr<UndoCommand> owned(carrier.command());
    auto* made = dynamic_cast<DataRecordUndoCommand<AdjustBrightContrastOptions>*>(owned.get());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->options().brightness, 12);
    EXPECT_EQ(made->type(), DataRecordUndoCommand<AdjustBrightContrastOptions>::Type);

    for (TaskCreateable::TaskType kind : {TaskCreateable::Undo, TaskCreateable::Redo}) {
        const QVariant back = kind == TaskCreateable::Undo
                                  ? ResultCarrierHelper<double, TaskCreateable::Undo>::create(image, 90.0)
                                  : ResultCarrierHelper<double, TaskCreateable::Redo>::create(image, 90.0);
        EXPECT_STREQ(back.typeName(), "TaskResultCarrier");
        EXPECT_EQ(back.value<TaskResultCarrier>().type(), kind);
        EXPECT_EQ(back.value<TaskResultCarrier>().image().constBits(), image.constBits());
    }
}

// A record that counts its instances and carries a label.
class LabelledRecord : public UndoCommand
{
public:
    static int alive;
    LabelledRecord(unsigned int type, QString const& label) : UndoCommand(type, label) { ++alive; }
    ~LabelledRecord() override { --alive; }
};
int LabelledRecord::alive = 0;

constexpr unsigned int Bright = 2013;
constexpr unsigned int Balance = 2011;

// "[i] *[r1 r2]": categories by their records' labels, the current one starred.
QString describe(DefaultUndoHDRImageScenePivot const& pivot, UndoCommand* current)
{
    QStringList parts;
    for (auto const& category : pivot.history()) {
        QStringList labels;
        for (UndoCommand* record : category.commands())
            labels << record->text();
        const bool isCurrent = category.last() == current;
        parts << (isCurrent ? "*[" : "[") + labels.join(' ') + "]";
    }
    return parts.join(' ');
}

class UndoPivotTest : public ::testing::Test
{
protected:
    FineTuneHDRImageScenePivot pivot;
    HDRImage images[8] = {filledImage(4, 4, Format8Bit, 0),  filledImage(4, 4, Format8Bit, 10),
                          filledImage(4, 4, Format8Bit, 20), filledImage(6, 5, Format8Bit, 30),
                          filledImage(4, 4, Format8Bit, 40), filledImage(4, 4, Format8Bit, 50),
                          filledImage(4, 4, Format8Bit, 60), filledImage(4, 4, Format8Bit, 70)};

    UndoCommand* record(unsigned int type, QString const& label, int image)
    {
        auto* made = new LabelledRecord(type, label);
        pivot.setImageUndoCommand(made, images[image]);
        return made;
    }
    QString history() { return describe(pivot, pivot.peekCurrentCommand()); }
    static QString label(UndoCommand* record) { return record ? record->text() : QStringLiteral("-"); }
    bool same(HDRImage const& a, int image) const { return a.constBits() == images[image].constBits(); }
    void TearDown() override
    {
        pivot.clear();
        EXPECT_EQ(LabelledRecord::alive, 0);
    }
};

TEST_F(UndoPivotTest, EmptyPivotAnswersNothing)
{
    QSignalSpy changed(&pivot, &UndoHDRImageScenePivot::sceneImageChanged);
    EXPECT_FALSE(pivot.canUndo());
    EXPECT_FALSE(pivot.canRedo());
    EXPECT_EQ(pivot.peekCurrentCommand(), nullptr);
    EXPECT_EQ(pivot.peekUndoCommand(), nullptr);
    EXPECT_EQ(pivot.peekRedoCommand(), nullptr);
    EXPECT_EQ(pivot.findLastestUndoCommand(Bright), nullptr);
    EXPECT_TRUE(pivot.peekCurrentImage().isNull());
    EXPECT_TRUE(pivot.peekUndoImage().isNull());
    EXPECT_TRUE(pivot.peekRedoImage().isNull());
    pivot.undo(images[1]);
    pivot.redo(images[1]);
    EXPECT_TRUE(pivot.current().isNull());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(UndoPivotTest, RunOfOneKindUndoneAndRedoneOneByOne)
{
    UndoCommand* init = record(UndoCommand::InitType, "i", 0);
    EXPECT_FALSE(pivot.canUndo());
    EXPECT_TRUE(same(pivot.peekCurrentImage(), 0));
    record(Bright, "r1", 1);
    UndoCommand* r2 = record(Bright, "r2", 2);
    UndoCommand* r3 = record(Bright, "r3", 3);
    EXPECT_EQ(history(), "[i] *[r1 r2 r3]");
    EXPECT_EQ(pivot.peekUndoCommand(), r2);
    EXPECT_TRUE(same(pivot.peekUndoImage(), 0));
    EXPECT_TRUE(same(pivot.peekCurrentImage(), 0));
    EXPECT_EQ(pivot.findLastestUndoCommand(Bright), r3);
    EXPECT_EQ(pivot.findLastestUndoCommand(UndoCommand::InitType), init);

    QSignalSpy changed(&pivot, &UndoHDRImageScenePivot::sceneImageChanged);
    pivot.undo(images[2]);
    EXPECT_EQ(history(), "[i] *[r1 r2] [r3]");
    EXPECT_TRUE(same(pivot.peekRedoImage(), 0));
    EXPECT_EQ(pivot.peekRedoCommand(), r3);
    EXPECT_EQ(pivot.findLastestUndoCommand(Bright), r2);
    pivot.undo(images[1]);
    EXPECT_EQ(history(), "[i] *[r1] [r2 r3]");
    pivot.undo(images[0]);
    EXPECT_EQ(history(), "*[i] [r1 r2 r3]");
    EXPECT_FALSE(pivot.canUndo());
    EXPECT_TRUE(same(pivot.current(), 0));
    EXPECT_EQ(pivot.getHDRScene()->sceneRect(), QRectF(0, 0, 4, 4));
    pivot.undo(images[5]);
    EXPECT_EQ(changed.count(), 3);

    // Redone one by one they start a new run on the image current then.
    pivot.redo(images[1]);
    EXPECT_EQ(history(), "[i] *[r1] [r2 r3]");
    EXPECT_TRUE(same(pivot.peekCurrentImage(), 0));
    pivot.redo(images[2]);
    pivot.redo(images[3]);
    EXPECT_EQ(history(), "[i] *[r1 r2 r3]");
    EXPECT_FALSE(pivot.canRedo());
    EXPECT_EQ(changed.count(), 6);
}

TEST_F(UndoPivotTest, NewRecordDropsTheRedoSide)
{
    record(UndoCommand::InitType, "i", 0);
    record(Bright, "r1", 1);
    record(Bright, "r2", 2);
    record(Bright, "r3", 3);
    pivot.undo(images[2]);
    record(Bright, "r4", 4);
    EXPECT_EQ(history(), "[i] *[r1 r2 r4]");
    EXPECT_EQ(LabelledRecord::alive, 4);
    pivot.undo(images[2]);
    pivot.undo(images[1]);
    pivot.undo(images[0]);
    record(Balance, "w", 5);
    EXPECT_EQ(history(), "[i] *[w]");
    EXPECT_EQ(LabelledRecord::alive, 2);
    // The new category starts on the image shown before its record.
    EXPECT_TRUE(same(pivot.peekCurrentImage(), 0));
    EXPECT_TRUE(same(pivot.current(), 5));
}

TEST_F(UndoPivotTest, UndoAcrossKindsAndRedoIntoANewCategory)
{
    record(UndoCommand::InitType, "i", 0);
    UndoCommand* w1 = record(Balance, "w1", 1);
    UndoCommand* r1 = record(Bright, "r1", 2);
    EXPECT_EQ(pivot.peekUndoCommand(), w1);
    // A single record's category: the image before that record.
    EXPECT_TRUE(same(pivot.peekUndoImage(), 1));
    pivot.undo(images[1]);
    EXPECT_EQ(history(), "[i] *[w1] [r1]");
    EXPECT_EQ(pivot.peekRedoCommand(), r1);
    EXPECT_TRUE(same(pivot.peekUndoImage(), 0));
    EXPECT_EQ(pivot.findLastestUndoCommand(Bright), nullptr);
    pivot.redo(images[6]);
    EXPECT_EQ(history(), "[i] [w1] *[r1]");
    EXPECT_TRUE(same(pivot.peekCurrentImage(), 1));
    EXPECT_TRUE(same(pivot.current(), 6));
}

TEST_F(UndoPivotTest, CloneStrokeEntersTheHistoryOnceWhenItEnds)
{
    record(UndoCommand::InitType, "i", 0);
    UndoCommand* before = pivot.peekCurrentCommand();
    QSignalSpy changed(&pivot, &UndoHDRImageScenePivot::sceneImageChanged);
    CloneBrushStrokeWrapper wrapper(UndoPixelOptionsWrapper<CloneBrushOptions>(CloneBrushOptions().setSize(3)));
    wrapper.setState(ContinuousOptionsWrapperNS::Pressed);
    for (int dab = 0; dab < 50; ++dab) {
        if (dab == 49)
            wrapper.setState(ContinuousOptionsWrapperNS::Released);
        else if (dab > 0)
            wrapper.setState(ContinuousOptionsWrapperNS::Moved);
        pivot.setImageUndoCommand(new DataRecordUndoCommand<CloneBrushStrokeWrapper>(wrapper), images[1 + dab % 2]);
        if (dab < 49) {
            EXPECT_EQ(pivot.peekCurrentCommand(), before);
        }
    }
    EXPECT_EQ(changed.count(), 50);
    ASSERT_EQ(pivot.history().size(), 2u);
    EXPECT_EQ(pivot.history().back().count(), 1);
    EXPECT_EQ(pivot.peekCurrentCommand()->type(), 2016u);
    EXPECT_EQ(pivot.peekCurrentCommand()->category(), 1);
    EXPECT_TRUE(same(pivot.current(), 2));
}

TEST_F(UndoPivotTest, ClearForgetsSilentlyAndKeepsThePicture)
{
    record(UndoCommand::InitType, "i", 0);
    record(Bright, "r1", 3);
    QSignalSpy changed(&pivot, &UndoHDRImageScenePivot::sceneImageChanged);
    pivot.clear();
    EXPECT_EQ(LabelledRecord::alive, 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(pivot.current().isNull());
    EXPECT_FALSE(pivot.canUndo());
    EXPECT_EQ(pivot.getHDRScene()->sceneRect(), QRectF(0, 0, 6, 5));
}

TEST(CommandCategoryTest, PushRefusesNullAndForeignRecords)
{
    LabelledRecord first(Bright, "a");
    LabelledRecord foreign(Balance, "b");
    LabelledRecord second(Bright, "c");
    DefaultUndoHDRImageScenePivot::CommandCategory category(&first, HDRImage());
    EXPECT_EQ(hdrtest::failureOf([&] { category.push_back(nullptr); }), "invalid command push back");
    EXPECT_EQ(hdrtest::failureOf([&] { category.push_front(&foreign); }), "invalid command push back");
    category.push_front(&second);
    EXPECT_EQ(category.count(), 2);
    EXPECT_EQ(category.first(), &second);
    EXPECT_EQ(category.lastButOne(), &second);
    EXPECT_EQ(category.takeLast(), &first);
    const DefaultUndoHDRImageScenePivot::CommandCategory empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.type(), 0u);
}

// Any mix of records, undos and redos keeps the pivot a linear history: the
// records in category order are the model's list, the current one is the
// model's cursor, and every record lives exactly once.
TEST(UndoPivotRandomTest, StaysALinearHistory)
{
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator random(seed);
        std::vector<UndoCommand*> model;
        size_t cursor = 0;
        {
            FineTuneHDRImageScenePivot pivot;
            const HDRImage image = filledImage(2, 2);
            auto* init = new LabelledRecord(UndoCommand::InitType, "i");
            pivot.setImageUndoCommand(init, image);
            model.push_back(init);
            for (int step = 0; step < 60; ++step) {
                const int what = random.bounded(5);
                if (what == 0 && cursor > 0) {
                    pivot.undo(image);
                    --cursor;
                } else if (what == 1 && cursor + 1 < model.size()) {
                    pivot.redo(image);
                    ++cursor;
                } else {
                    auto* made = new LabelledRecord(random.bounded(2) ? Bright : Balance, QString::number(step));
                    pivot.setImageUndoCommand(made, image);
                    model.resize(cursor + 1);
                    model.push_back(made);
                    cursor = model.size() - 1;
                }
                std::vector<UndoCommand*> flat;
                for (auto const& category : pivot.history()) {
                    ASSERT_FALSE(category.isEmpty());
                    for (UndoCommand* record : category.commands()) {
                        EXPECT_EQ(record->type(), category.type());
                        flat.push_back(record);
                    }
                }
                ASSERT_EQ(flat, model) << "seed " << seed << " step " << step;
                ASSERT_EQ(LabelledRecord::alive, int(model.size()));
                EXPECT_EQ(pivot.peekCurrentCommand(), model[cursor]);
                EXPECT_EQ(pivot.canUndo(), cursor > 0);
                EXPECT_EQ(pivot.canRedo(), cursor + 1 < model.size());
                EXPECT_EQ(pivot.peekUndoCommand(), cursor > 0 ? model[cursor - 1] : nullptr);
                EXPECT_EQ(pivot.peekRedoCommand(), cursor + 1 < model.size() ? model[cursor + 1] : nullptr);
            }
        }
        EXPECT_EQ(LabelledRecord::alive, 0);
    }
}

} // namespace
