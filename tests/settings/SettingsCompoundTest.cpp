// Random compound changes: each change adds, deletes and moves layers
// together with edits of other layers (options, removals, keyword lists,
// names, on/off, regions added, deleted, moved, reshaped and replaced by
// another kind, inversion toggled). Every step of a seeded run is checked
// every way (checkChange): inverse, diff, the history step in memory and as
// rows, and the narrow diff a merged step keeps.
#include "CompoundChanges.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <memory>
#include <random>

using namespace settingstest;

namespace {

TEST(SettingsCompoundChanges, RandomStepsAgreeFourWays)
{
    ensureEnvironment();
    for (unsigned seed = 1; seed <= 40; ++seed) {
        CompoundChangeGenerator generate(seed);
        std::unique_ptr<Settings> state(generate.start());
        for (int step = 0; step < 25; ++step) {
            // Users' edits merge lists; readers and jumps replace them.
            const bool merge = generate.chance(80);
            const std::unique_ptr<Settings> change(generate.change(*state, merge));
            QString after;
            const QStringList failures = checkChange(*state, *change, merge, &after);
            ASSERT_TRUE(failures.isEmpty())
                << "seed " << seed << " step " << step << " merge " << merge << "\nbefore "
                << describe(*state).toStdString() << "\nchange "
                << describeChange(*change).toStdString() << "\n"
                << failures.join(QLatin1Char('\n')).toStdString();
            state->update(change.get(), merge);
            ASSERT_EQ(describe(*state), after);
        }
    }
}

// Runs of edits as a history step merges them (a change, then changes of
// its shape, some on other layers): the narrow diff from the run's start to
// its end is one step that replays the run and undoes it whole, in memory
// and as rows.
TEST(SettingsCompoundChanges, MergedRunsAreOneStep)
{
    ensureEnvironment();
    for (unsigned seed = 1; seed <= 40; ++seed) {
        CompoundChangeGenerator generate(seed);
        std::unique_ptr<Settings> state(generate.start());
        for (int run = 0; run < 8; ++run) {
            const Settings runStart(state.get());
            std::unique_ptr<Settings> last(generate.change(*state, true));
            state->update(last.get(), true);
            const int more = 1 + int((seed + unsigned(run)) % 3);
            for (int i = 0; i < more; ++i) {
                std::unique_ptr<Settings> next(generate.similarTo(*last, *state, generate.chance(50)));
                ASSERT_TRUE(last->similar(next.get())) << describeChange(*next).toStdString();
                state->update(next.get(), true);
                last = std::move(next);
            }
            Settings step(false);
            step.narrowDiff(&runStart, state.get());
            QString after;
            const QStringList failures = checkChange(runStart, step, false, &after);
            ASSERT_TRUE(failures.isEmpty()) << "seed " << seed << " run " << run << "\nstart "
                                            << describe(runStart).toStdString() << "\nstep "
                                            << describeChange(step).toStdString() << "\n"
                                            << failures.join(QLatin1Char('\n')).toStdString();
            ASSERT_EQ(after, describe(*state));
        }
    }
}

} // namespace
