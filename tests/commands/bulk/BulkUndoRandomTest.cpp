// Seeded random bulk changes on a few hundred versions in two catalogs
// (ratings, labels, tags, dates, IPTC texts with and without language tags
// and ";", keyword additions and removals at several levels, base-layer and
// adjust-layer options, defaults by camera and reset-all), interleaved with
// random undo and redo on the undo stack. At every stack index the tables
// undo and redo replay equal the snapshot taken when that index was first
// reached.
#include "BulkFixture.h"
#include "SettingsTestSupport.h"

#include "commands/undo/BUndoStack.h"
#include "commands/bulk/BulkGroupCommands.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "common/TestSupport.h"
#include "core/base/XQString.h"
#include "options/OptionList.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QMap>

#include <random>

using namespace commandstest;

namespace {

class BulkUndoRandom : public BulkFixture
{
protected:
    // Both catalogs' tables, packed: the walk takes one after every step.
    // A mismatch is reported as the rows that differ, not as the bytes.
    QList<QByteArray> state() const { return packedSnapshot(m_catalog) + packedSnapshot(m_second); }
    static std::string changes(const QList<QByteArray>& from, const QList<QByteArray>& to)
    {
        return differences(unpacked(from), unpacked(to));
    }
};

TEST_F(BulkUndoRandom, EveryIndexGivesBackItsTables)
{
    m_globals->defaultsFolder = BString(m_dir.path() + QStringLiteral("/defaults/"));
    QDir().mkpath(m_globals->defaultsFolder.toQString());
    writeDefaults(QStringLiteral("DefaultRaw.xmp"), 0.4);
    writeDefaults(QStringLiteral("DefaultRendered.xmp"), -0.2);
    writeDefaults(QStringLiteral("ResetAllSettings.xmp"), 0.0);

    Settings start(true);
    SettingsLayer* adjust = settingstest::newLayer(1, 1);
    adjust->name = BString("Adjust Layer 1");
    settingstest::optionsOf(adjust).setDouble(QStringLiteral("exposureval"), 0, 0.25);
    start.addLayer(adjust);
    const QList<DbID> all = rowVersions(m_catalog, 120, &start) + rowVersions(m_second, 120, &start);
    for (DbIndex catalog : {DbIndex(m_catalog), m_second})
        rawRun(catalog, QStringLiteral("UPDATE Master SET camera = 'GenericJpeg' WHERE id % 3 = 0"));

    const QStringList keywords = {QStringLiteral("Trip"), QStringLiteral("Trip;Paris"),
                                  QStringLiteral("Trip;Paris;Louvre"), QStringLiteral("Animals;Dogs"),
                                  QStringLiteral("Animals;Cats")};
    const QStringList texts = {QStringLiteral("Lyon"), QStringLiteral("Rio;de Janeiro"), QStringLiteral("Lyon"),
                               QString()};
    const QStringList rights = {QStringLiteral("x-default|Alice"), QStringLiteral("x-default|Bob & Co"),
                                QStringLiteral("x-default|"), QStringLiteral("Plain")};
    const QStringList dates = {QStringLiteral("2024-05-17T14:30:00"), QStringLiteral("2023-01-02T03:00:00"),
                               QStringLiteral("2024-05-17T09:00:00")};

    for (unsigned seed : {11u, 29u, 47u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
        BUndoStack stack;
        QMap<int, QList<QByteArray>> seen;
        seen.insert(0, state());
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(step);
            const int action = pick(10);
            if (action < 2 && stack.index() > 0) {
                stack.undo();
            } else if (action < 4 && stack.index() < stack.count()) {
                stack.redo();
            } else {
                // A random subset, in random order.
                QList<DbID> versions;
                const int size = 1 + pick(all.size());
                for (int i = 0; i < size; ++i)
                    versions.append(all.at(pick(all.size())));
                std::sort(versions.begin(), versions.end());
                versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
                BUndoCommand* command = nullptr;
                const int kind = pick(8);
                if (kind == 0) {
                    command = new SetToDefaultsCommand(versions);
                } else if (kind == 1) {
                    command = new ReSetAllSettingsCommand(versions);
                } else {
                    QList<QPair<QString, QVariant>> values;
                    const int count = 1 + pick(3);
                    for (int i = 0; i < count; ++i) {
                        switch (pick(9)) {
                        case 0: values.append({QStringLiteral("rating"), pick(6)}); break;
                        case 1: values.append({QStringLiteral("label"), pick(4)}); break;
                        case 2: values.append({QStringLiteral("tag"), pick(3)}); break;
                        case 3: values.append({QStringLiteral("Date"), dates.at(pick(dates.size()))}); break;
                        case 4: values.append({QStringLiteral("City"), texts.at(pick(texts.size()))}); break;
                        case 5: values.append({QStringLiteral("rights"), rights.at(pick(rights.size()))}); break;
                        case 6: values.append({QStringLiteral("exposureval"), 0.125 * pick(9)}); break;
                        default: {
                            QStringList entries;
                            for (int k = 0; k < 1 + pick(2); ++k)
                                entries << (pick(3) == 0 ? QStringLiteral("-") : QString())
                                               + keywords.at(pick(keywords.size()));
                            values.append({QStringLiteral("keywordlist"), entries.join(QLatin1Char(','))});
                        }
                        }
                    }
                    // The same option twice in one change is one value.
                    QMap<QString, QVariant> unique;
                    for (const auto& value : qAsConst(values))
                        unique.insert(value.first, value.second);
                    values.clear();
                    for (auto it = unique.cbegin(); it != unique.cend(); ++it)
                        values.append({it.key(), it.value()});
                    std::unique_ptr<Settings> change = baseChange(values);
                    if (pick(3) == 0) {
                        SettingsLayer* layer = settingstest::changeLayer(1, -1);
                        settingstest::optionsOf(layer).setDouble(QStringLiteral("fillamount"), 0, 0.1 * pick(5));
                        change->addLayer(layer);
                    }
                    command = new BulkSettingsChangedCmd(versions, change.get(), QStringLiteral("Random"), QString());
                }
                const int index = stack.index();
                if (!stack.push(command))
                    continue;
                // The commands above the old index are gone, and so are their
                // states.
                for (auto it = seen.begin(); it != seen.end();)
                    it = it.key() > index ? seen.erase(it) : std::next(it);
            }
            const QList<QByteArray> now = state();
            if (!seen.contains(stack.index())) {
                seen.insert(stack.index(), now);
                continue;
            }
            ASSERT_TRUE(now == seen.value(stack.index())) << "index " << stack.index() << "\n"
                                                      << changes(seen.value(stack.index()), now);
        }
        // Back to the start, and forward to the end.
        while (stack.index() > 0) {
            stack.undo();
            const QList<QByteArray> now = state();
            ASSERT_TRUE(now == seen.value(stack.index())) << changes(seen.value(stack.index()), now);
        }
        while (stack.index() < stack.count()) {
            stack.redo();
            if (seen.contains(stack.index())) {
                const QList<QByteArray> now = state();
                ASSERT_TRUE(now == seen.value(stack.index())) << changes(seen.value(stack.index()), now);
            }
        }
    }
}

} // namespace
