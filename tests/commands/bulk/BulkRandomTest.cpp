// Seeded random bulk changes of single-valued options, of the base layer and
// of a layer every version has, on random subsets of versions in two
// catalogs. After each change every version's settings, read back from its
// catalog rows, must equal its previous settings updated in memory by the
// same change (with the white balance rule applied to the reference).
#include "BulkFixture.h"
#include "SettingsTestSupport.h"

#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "catalog/engine/BSqlQuery.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/NewSettingsTable.h"
#include "catalog/joined/VersionTable.h"
#include "options/OptionList.h"

#include <QMap>

#include <random>

using namespace commandstest;

namespace {

class BulkRandom : public BulkFixture
{
protected:
    // The version's settings as its catalog rows give them.
    static QString stored(const DbID& version)
    {
        VersionTableItem row;
        row.id = version;
        EXPECT_TRUE(CatalogTables::instance().versionTable().getItem(row));
        NewSettingsItemMap items;
        EXPECT_TRUE(CatalogTables::instance().newSettingsTable().getItems(items, row.settingID, -1));
        Settings settings(false);
        settings.fromSettingsItems(items, true, true);
        return settingstest::describe(settings);
    }
};

TEST_F(BulkRandom, EveryVersionEndsAsItsSettingsUpdatedInMemory)
{
    struct Option
    {
        const char* name;
        bool integer;
        bool baseOnly;
    };
    const Option options[] = {{"exposureval", false, false}, {"fillamount", false, false}, {"kelvin", true, true},
                              {"whitetype", true, true},      {"tint", true, true},         {"rating", true, true},
                              {"label", true, true}};
    Settings start(true);
    SettingsLayer* adjust = settingstest::newLayer(1, 1);
    adjust->name = BString("Adjust Layer 1");
    settingstest::optionsOf(adjust).setDouble(QStringLiteral("exposureval"), 0, 0.25);
    start.addLayer(adjust);
    const QList<DbID> all = rowVersions(m_catalog, 6, &start) + rowVersions(m_second, 6, &start);
    QMap<DbID, Settings*> expected;
    {
        const QString first = stored(all.first());
        for (const DbID& version : all) {
            auto* settings = new Settings(false);
            VersionTableItem row;
            row.id = version;
            ASSERT_TRUE(CatalogTables::instance().versionTable().getItem(row));
            NewSettingsItemMap items;
            ASSERT_TRUE(CatalogTables::instance().newSettingsTable().getItems(items, row.settingID, -1));
            settings->fromSettingsItems(items, true, true);
            expected.insert(version, settings);
            ASSERT_EQ(stored(version), first);
        }
    }
    int changes = 0;
    for (unsigned seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&random](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        QList<DbID> versions;
        for (const DbID& version : all) {
            if (pick(0, 2) != 0)
                versions.append(version);
        }
        if (versions.isEmpty())
            versions.append(all.at(pick(0, all.size() - 1)));
        auto change = std::make_unique<Settings>(false);
        SettingsLayer* base = settingstest::changeLayer(0, -1);
        SettingsLayer* layer = nullptr;
        const int count = pick(1, 3);
        for (int i = 0; i < count; ++i) {
            const Option& option = options[pick(0, int(std::size(options)) - 1)];
            const QString name = QLatin1String(option.name);
            SettingsLayer* target = base;
            if (!option.baseOnly && pick(0, 1) == 1) {
                if (!layer) {
                    layer = settingstest::changeLayer(1, 1);
                    layer->name = BString("Adjust Layer 1");
                }
                target = layer;
            }
            if (name == QLatin1String("kelvin"))
                settingstest::optionsOf(target).setInt(name, 0, pick(0, 1) ? 5000 : pick(2000, 9000));
            else if (option.integer)
                settingstest::optionsOf(target).setInt(name, 0, pick(0, 5));
            else
                settingstest::optionsOf(target).setDouble(name, 0, pick(-8, 8) / 4.0);
        }
        change->addLayer(base);
        if (layer)
            change->addLayer(layer);
        BulkSettingsChangedCmd command(versions, change.get(), QStringLiteral("Random %1").arg(seed), QString());
        ASSERT_TRUE(command.applied());
        ++changes;

        // The reference: the change merged in memory, where a kelvin other
        // than neutral next to a white balance preset makes it custom.
        Settings reference(change.get());
        OptionList* options0 = reference.layerByID(0)->options;
        bool found = false;
        if (options0 && options0->contains(QStringLiteral("kelvin"), 0) && options0->contains(QStringLiteral("whitetype"), 0)
            && options0->getInt(QStringLiteral("kelvin"), 0, found) != 5000)
            options0->setInt(QStringLiteral("whitetype"), 0, 7);
        for (const DbID& version : versions)
            expected[version]->update(&reference, true);
        for (const DbID& version : all)
            ASSERT_EQ(stored(version), settingstest::describe(*expected.value(version))) << version.row();
    }
    EXPECT_EQ(changes, 25);
    qDeleteAll(expected);
}

} // namespace
