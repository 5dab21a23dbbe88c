// Seeded random settings (options of every type present or absent, curves,
// white balance, crop, adjustment and heal/clone layers) and random clicks
// on the selection: the copy holds exactly the checked options with the
// source's values plus the completions that belong with them, "hasSettings"
// exactly with a develop option, its layers as checked, and it survives the
// clipboard's text form.
#include "commands/clipboard/CSettingsTreeController.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include "SettingsTestSupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {

using OptionKey = QPair<int, int>;

// Sets some options of a list to values read back through their own type.
void settingsRandomFill(OptionList* list, QRandomGenerator& random, int count, bool baseLayer)
{
    const OptionTable* table = list->constTable();
    for (int n = 0; n < count; ++n) {
        const int slot = int(random.bounded(table->count()));
        const OptionTable::BaseNode* node = table->node(slot);
        // A crop is only ever stored whole and inside the image (the reader
        // drops any other); it is set as one below.
        if (!node || node->group == QCoreApplication::translate("QObject", "Crop"))
            continue;
        // Adjustment layers hold only layered options (the reader drops
        // others).
        if (!baseLayer && (node->flags & OptNotLayered))
            continue;
        bool ok = false;
        switch (node->type) {
        case OptionTable::eInt:
            list->setInt(node->id, node->owner, list->getInt(node->id, node->owner, ok) + int(random.bounded(3)), false);
            break;
        case OptionTable::eDouble:
            list->setDouble(node->id, node->owner, double(random.bounded(100)) / 8.0, false);
            break;
        case OptionTable::eBool:
            list->setBool(node->id, node->owner, random.bounded(2) == 1, false);
            break;
        case OptionTable::eString:
            list->setString(node->id, node->owner, QStringLiteral("v%1").arg(n), false);
            break;
        case OptionTable::eVariant:
            // The default value, present: equal to the reference.
            list->setVariant(node->id, node->owner, list->getVariant(node->id, node->owner, ok), false);
            break;
        default:
            break;
        }
    }
    if (!baseLayer)
        return;
    // The families the copy completes, often enough to matter.
    if (random.bounded(2))
        list->setInt(FactoryOption::whitetype, 0, random.bounded(2) ? 7 : 3, false);
    if (random.bounded(2)) {
        list->setDouble(FactoryOption::cropleft, 0, 0.125, false);
        list->setDouble(FactoryOption::croptop, 0, 0.25, false);
        list->setDouble(FactoryOption::cropwidth, 0, 0.5, false);
        list->setDouble(FactoryOption::cropheight, 0, 0.375, false);
        list->setDouble(FactoryOption::croppercent, 0, 0.5, false);
    }
    if (random.bounded(2))
        list->setInt(FactoryOption::cropstyle, 0, int(random.bounded(3)), false);
    if (random.bounded(2))
        list->copyOption(list, FactoryOption::curves_m_cx, 0);
}

Settings* settingsRandomSettings(QRandomGenerator& random)
{
    auto* settings = new Settings(true);
    settingsRandomFill(settings->layerByID(Settings::kBaseLayerId)->options, random, 40, true);
    const int layers = int(random.bounded(6));
    for (int i = 1; i <= layers; ++i) {
        auto* layer = new SettingsLayer();
        layer->options = new OptionList(true);
        settingsRandomFill(layer->options, random, 5, false);
        layer->layerId = (i == 2 && random.bounded(2)) ? Settings::kHealCloneLayerId : 10 + i;
        layer->layerPos = i;
        settings->addLayer(layer);
    }
    return settings;
}

QList<CSettingsItem*> settingsRandomOptions(CSettingsItem* root)
{
    QList<CSettingsItem*> options;
    for (CSettingsItem* group : root->children)
        options += group->children;
    return options;
}

TEST(SettingsTreeRandom, CopyHoldsExactlyTheSelection)
{
    settingstest::ensureEnvironment();
    const QString whiteBalance = QCoreApplication::translate("QObject", "White Balance");
    const QString crop = QCoreApplication::translate("QObject", "Crop");
    const QList<int> balanceIds = {38, 43, 45, 44, 41, 40, 87, 88, 91, 92, 93, 94};
    const QList<int> cropTriggers = {102, 103, 100, 101, 104, 98};
    const QList<int> cropFilled = {102, 103, 100, 101, 106, 104};

    for (quint32 seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        std::unique_ptr<Settings> source(settingsRandomSettings(random));
        CSettingsTreeController tree;
        tree.createSettingsMaps(source.get());
        tree.setupLayerPosCheckStateMap();
        CSettingsItem* root = tree.getRootItem();
        ASSERT_NE(root, nullptr);
        const QList<CSettingsItem*> options = settingsRandomOptions(root);
        const int clicks = int(random.bounded(12));
        for (int c = 0; c < clicks; ++c) {
            const Qt::CheckState state = Qt::CheckState(random.bounded(3));
            switch (random.bounded(7)) {
            case 0:
                tree.setItemEnabled(root->children.at(int(random.bounded(root->children.size()))), state);
                break;
            case 1:
            case 2:
                tree.setItemEnabled(options.at(int(random.bounded(options.size()))), state);
                break;
            case 3:
                tree.enableAll();
                break;
            case 4:
                tree.enableNone();
                break;
            case 5:
                tree.resetEnabled();
                break;
            default:
                if (!tree.layerPosToCheckStateMap().isEmpty()) {
                    const int index = int(random.bounded(tree.layerPosToCheckStateMap().size()));
                    tree.layerPosToCheckStateMap()[index] = random.bounded(2) ? Qt::Checked : Qt::Unchecked;
                }
                break;
            }
        }

        // What the copy must hold, from the tree and the source alone.
        const OptionList* from = source->layerByID(Settings::kBaseLayerId)->options;
        const OptionTable* table = from->constTable();
        QSet<OptionKey> expected;
        bool develop = false;
        bool curves = false;
        for (const CSettingsItem* option : options) {
            if (option->isEnabled() == Qt::Unchecked)
                continue;
            const int slot = table->lookUp(option->info.id, option->info.owner);
            const bool metadata = table->node(slot)->flags & OptMetadata;
            develop = develop || !metadata;
            if (option->info.id == 162) {
                curves = true;
                continue;
            }
            expected.insert({option->info.id, option->info.owner});
        }
        if (curves)
            expected += QSet<OptionKey>{{160, 0}, {161, 0}, {162, 0}};
        bool anyBalance = false;
        bool anyCrop = false;
        bool cropTrigger = false;
        for (const OptionKey& key : qAsConst(expected)) {
            const QString group = table->node(table->lookUp(key.first, key.second))->group;
            anyBalance = anyBalance || group == whiteBalance;
            anyCrop = anyCrop || group == crop;
            cropTrigger = cropTrigger || (key.second == 0 && cropTriggers.contains(key.first));
        }
        if (anyBalance) {
            for (int id : balanceIds)
                expected.insert({id, 0});
        }
        bool ok = false;
        const bool cropCompleted = anyCrop && cropTrigger;
        if (cropCompleted) {
            for (int id : cropFilled)
                expected.insert({id, 0});
            if (from->getInt(FactoryOption::cropstyle, 0, ok) == 0)
                expected.insert({FactoryOption::cropdpi, 0});
        }
        if (develop)
            expected.insert({FactoryOption::hasSettings, 0});

        std::unique_ptr<Settings> copy(tree.copyEnabledSettings());
        const OptionList* copied = copy->layerByID(Settings::kBaseLayerId)->options;
        QSet<OptionKey> held;
        for (int slot = 0; slot < table->count(); ++slot) {
            int id = 0;
            int owner = 0;
            if (copied->contains(slot) && table->getIdGroup(slot, id, owner))
                held.insert({id, owner});
        }
        EXPECT_EQ(held, expected);

        // Values: the source's, except the two the copy decides itself.
        for (const OptionKey& key : qAsConst(held)) {
            if (key == OptionKey(FactoryOption::hasSettings, 0)) {
                EXPECT_TRUE(copied->getBool(key.first, key.second, ok));
                continue;
            }
            // Never shown, so only the crop rule puts it there.
            if (key == OptionKey(FactoryOption::cropdpi, 0)) {
                EXPECT_EQ(copied->getDouble(key.first, key.second, ok), -1.0);
                continue;
            }
            EXPECT_EQ(copied->getVariant(key.first, key.second, ok).toString(),
                      from->getVariant(key.first, key.second, ok).toString())
                << table->node(table->lookUp(key.first, key.second))->name.toStdString();
        }

        // Layers: the checked ones, renumbered from 1.
        tree.copyEnabledLayers(copy.get());
        const QList<SettingsLayer*> sourceLayers = source->layersByPos.values();
        QStringList expectedLayers{QStringLiteral("0@0")};
        int counter = 1;
        for (auto it = tree.layerPosToCheckStateMap().cbegin(); it != tree.layerPosToCheckStateMap().cend(); ++it) {
            if (it.value() != Qt::Checked)
                continue;
            const int id = sourceLayers.at(it.key() + 1)->layerId;
            expectedLayers << QStringLiteral("%1@%2").arg(id == Settings::kHealCloneLayerId ? id : counter).arg(counter);
            ++counter;
        }
        QStringList copiedLayers;
        for (const SettingsLayer* layer : copy->layersByPos)
            copiedLayers << QStringLiteral("%1@%2").arg(layer->layerId).arg(layer->layerPos);
        EXPECT_EQ(copiedLayers, expectedLayers);

        // The clipboard's text form gives the same settings back; the
        // reader takes an empty date for no date at all.
        XQString text;
        ASSERT_TRUE(copy->writeToString(text));
        Settings back(false);
        ASSERT_TRUE(back.readFromString(text));
        ASSERT_EQ(back.layers.keys(), copy->layers.keys());
        for (const SettingsLayer* layer : copy->layers) {
            const SettingsLayer* read = back.layers.value(layer->layerId);
            EXPECT_EQ(read->layerPos, layer->layerPos);
            for (int slot = 0; slot < table->count(); ++slot) {
                const OptionTable::BaseNode* node = table->node(slot);
                const QString written = layer->options->contains(slot)
                    ? layer->options->getVariant(node->id, node->owner, ok).toString()
                    : QStringLiteral("(absent)");
                const QString again = read->options->contains(slot)
                    ? read->options->getVariant(node->id, node->owner, ok).toString()
                    : QStringLiteral("(absent)");
                const bool emptyDate = (node->name == QLatin1String("Date")
                                        || node->name == QLatin1String("DigitizedDateTime"))
                    && written.isEmpty();
                if (!emptyDate) {
                    EXPECT_EQ(again, written) << node->name.toStdString() << " in layer " << layer->layerId;
                }
            }
        }
    }
}

} // namespace
