// Random settings edits pushed through the undo stack onto a real settings
// asset and catalog, with merging on: an edit of the open step's shape is
// folded into it (dragging a region, sliding a value), other edits and edits
// after a closed step start new steps. Every state the stack reaches must
// equal the one recorded when it was first reached, in memory and after the
// settings and history are written and loaded again; the whole history
// undoes to the exact start and redoes to the exact end, region inversion
// included.
#include "CompoundChanges.h"
#include "SettingsAssetFixture.h"

#include "commands/undo/BUndoStack.h"

#include <QRegularExpression>

#include <memory>

using namespace librarytest;
using namespace settingstest;

namespace {

class SettingsUndo : public SettingsAssetTest
{
protected:
    // A settings-change command as the editing tools push one: its first
    // redo merges the change into the open step or records a new step, as
    // the fixture's command does; later redos and undos walk the history.
    // The asset is reached through the test's pointer, which a reload
    // replaces.
    class ChangeCommand : public BUndoCommand
    {
    public:
        ChangeCommand(AssetPtr<SettingsAsset>* asset, Settings* change)
            : BUndoCommand(QStringLiteral("Edit")), m_asset(asset), m_change(change)
        {
        }
        bool redo() override
        {
            SettingsAsset& asset = **m_asset;
            if (m_first) {
                m_first = false;
                const int before = asset.stepIndex;
                SettingsUndo::command(asset, m_change.get(), text());
                merged = asset.stepIndex == before;
                return true;
            }
            SettingsUndo::redo(asset);
            return true;
        }
        bool undo() override
        {
            SettingsUndo::undo(**m_asset);
            return true;
        }
        int id() const override { return 1; }
        // The stack folds a command in exactly when the asset merged it.
        bool mergeWith(const BUndoCommand* other) override
        {
            return static_cast<const ChangeCommand*>(other)->merged;
        }

        bool merged = false;

    private:
        AssetPtr<SettingsAsset>* m_asset;
        std::unique_ptr<Settings> m_change;
        bool m_first = true;
    };

    // The settings as the catalog keeps them: the current region is not
    // stored, a loaded base layer holds every option (absent ones at their
    // defaults), and the catalog keeps a list's elements, not their order.
    static QString state(const SettingsAsset& asset)
    {
        Settings copy(&asset.settings);
        if (SettingsLayer* base = copy.layerByID(Settings::kBaseLayerId)) {
            auto* full = new OptionList(false);
            if (base->options)
                full->update(base->options, false);
            delete base->options;
            base->options = full;
        }
        for (SettingsLayer* layer : copy.layers) {
            bool ok = false;
            if (!layer->options || !layer->options->contains(FactoryOption::keywordlist, 0))
                continue;
            QStringList words = layer->options->getString(FactoryOption::keywordlist, 0, ok)
                                    .toQString()
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts);
            words.sort();
            layer->options->setString(FactoryOption::keywordlist, 0, words.join(QLatin1Char(',')), false);
        }
        QString text = describe(copy);
        text.replace(QRegularExpression(QStringLiteral(" cr=-?\\d+")), QString());
        return text;
    }
};

TEST_F(SettingsUndo, RandomCommandsUndoAndRedoExactly)
{
    int merged = 0;
    int recorded = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        newVersion();
        CompoundChangeGenerator generate(seed);
        {
            const std::unique_ptr<Settings> start(generate.start());
            storeRows(*start);
        }
        AssetPtr<SettingsAsset> asset = loaded();
        ASSERT_TRUE(asset);
        BUndoStack stack;
        // expected[i]: the state with i commands of the stack done.
        QStringList expected{state(*asset)};
        std::unique_ptr<Settings> last;
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(round);
            if (generate.chance(15) && stack.canUndo()) {
                stack.undo();
            } else if (generate.chance(10) && stack.canRedo()) {
                stack.redo();
            } else if (generate.chance(10)) {
                ASSERT_TRUE(writeLocked(*asset));
            } else if (generate.chance(10)) {
                ASSERT_TRUE(writeLocked(*asset));
                asset = loaded();
            } else {
                // A new gesture closes the step; a change of the last one's
                // shape merges into an open step.
                if (generate.chance(20))
                    asset->closeCurrentHistory();
                Settings* change = last && generate.chance(70)
                    ? generate.similarTo(*last, asset->settings, generate.chance(50))
                    : generate.change(asset->settings, true);
                last = std::make_unique<Settings>(change);
                auto* pushed = new ChangeCommand(&asset, change);
                const int before = stack.index();
                ASSERT_TRUE(stack.push(pushed));
                const bool folded = stack.index() == before;
                (folded ? merged : recorded) += 1;
                expected = expected.mid(0, stack.index());
                expected.append(state(*asset));
            }
            ASSERT_EQ(stack.index(), asset->stepIndex + 1);
            ASSERT_EQ(state(*asset), expected.at(stack.index()));
        }
        ASSERT_EQ(expected.size(), stack.count() + 1);
        // The whole history, in memory and then from the catalog.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "in memory" : "after a write and a reload");
            while (stack.canUndo())
                stack.undo();
            EXPECT_EQ(asset->stepIndex, -1);
            ASSERT_EQ(state(*asset), expected.first());
            while (stack.canRedo())
                stack.redo();
            ASSERT_EQ(state(*asset), expected.last());
            ASSERT_TRUE(writeLocked(*asset));
            asset = loaded();
            ASSERT_EQ(state(*asset), expected.last());
        }
    }
    // Both kinds of step were exercised.
    EXPECT_GT(merged, 200);
    EXPECT_GT(recorded, 200);
}

} // namespace
