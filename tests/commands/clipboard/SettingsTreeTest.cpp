// The settings selection tree without a view: which options it lists and
// starts checked against the program defaults, the check-state rules, and
// the new settings its copy operations make (checked options, their
// completions, layers), with a seeded random run of settings and clicks.
#include "commands/clipboard/CSettingsTreeController.h"
#include "commands/clipboard/CSettingsTreeModel.h"
#include "options/FactoryOptionTable.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"

#include "SettingsTestSupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSet>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Checks = QMap<QString, Qt::CheckState>;

class SettingsTree : public ::testing::Test
{
protected:
    void SetUp() override { settingstest::ensureEnvironment(); }

    static OptionList* base(Settings& settings) { return settings.layerByID(Settings::kBaseLayerId)->options; }
    // An adjustment layer holding only what `fill` sets.
    static SettingsLayer* addLayer(Settings& settings, int id, int position,
                                   const std::function<void(OptionList*)>& fill = {})
    {
        auto* layer = new SettingsLayer();
        layer->options = new OptionList(true);
        layer->layerId = id;
        layer->layerPos = position;
        layer->name = BString(QStringLiteral("Layer %1").arg(id));
        if (fill)
            fill(layer->options);
        settings.addLayer(layer);
        return layer;
    }
    static CSettingsItem* group(CSettingsTreeController& tree, const QString& name)
    {
        CSettingsItem* root = tree.getRootItem();
        for (CSettingsItem* item : root ? root->children : QList<CSettingsItem*>()) {
            if (item->info.name == name)
                return item;
        }
        return nullptr;
    }
    static CSettingsItem* option(CSettingsTreeController& tree, const QString& name)
    {
        CSettingsItem* root = tree.getRootItem();
        for (CSettingsItem* g : root ? root->children : QList<CSettingsItem*>()) {
            for (CSettingsItem* item : g->children) {
                if (item->info.name == name)
                    return item;
            }
        }
        return nullptr;
    }
    // Every option node of the shown tree by name, with its check state.
    static Checks checks(CSettingsTreeController& tree)
    {
        Checks states;
        CSettingsItem* root = tree.getRootItem();
        for (CSettingsItem* g : root ? root->children : QList<CSettingsItem*>()) {
            for (CSettingsItem* item : g->children)
                states.insert(item->info.name, item->isEnabled());
        }
        return states;
    }
    // A curve option moved off its default, whichever array type it holds.
    static void bendCurve(OptionList* list, int id)
    {
        bool ok = false;
        QVariant value = list->getVariant(id, 0, ok);
        if (value.canConvert<int2Array>() && QByteArray(value.typeName()) == "int2Array") {
            int2Array array = value.value<int2Array>();
            array.set(0, 0, quint16(array.get(0, 0) + 1));
            value = QVariant::fromValue(array);
        } else {
            float2Array array = value.value<float2Array>();
            array.set(0, 0, array.get(0, 0) + 0.25);
            value = QVariant::fromValue(array);
        }
        ASSERT_TRUE(list->setVariant(id, 0, value, false));
    }
    static QStringList presentNames(const OptionList* list)
    {
        QStringList names;
        const OptionTable* table = list->constTable();
        for (int slot = 0; slot < table->count(); ++slot) {
            if (list->contains(slot))
                names << table->node(slot)->name;
        }
        names.sort();
        return names;
    }
};

TEST_F(SettingsTree, ListsAndStartsCheckedByTheRules)
{
    Settings settings(true);
    OptionList* list = base(settings);
    list->setDouble(QStringLiteral("exposureval"), 0, 0.75);
    list->setDouble(QStringLiteral("fillamount"), 0, 0.0); // present, equal to the default
    list->setInt(QStringLiteral("autorotate"), 0, 3);
    list->setString(QStringLiteral("City"), 0, QStringLiteral("Lyon"));
    list->setString(QStringLiteral("GPSLatitude"), 0, QStringLiteral("45,45.0N"));
    list->setInt(QStringLiteral("rating"), 0, 4);
    bendCurve(list, FactoryOption::curves_m_cn);
    bendCurve(list, FactoryOption::curves_m_cx);
    list->setInt(QStringLiteral("whitetype"), 0, 7);
    list->setInt(QStringLiteral("kelvin"), 0, 5000); // the default, yet part of the custom balance
    addLayer(settings, 1, 1, [](OptionList* l) { l->setDouble(QStringLiteral("exposureval"), 0, -1.0); });

    CSettingsTreeController tree;
    tree.createSettingsMaps(&settings);
    const Checks states = checks(tree);

    EXPECT_EQ(states.value("exposureval"), Qt::Checked);
    EXPECT_EQ(states.value("fillamount"), Qt::Unchecked);
    EXPECT_EQ(states.value("blackPoint"), Qt::Unchecked) << "the base layer lists every shown option";
    EXPECT_FALSE(states.contains("hasSettings")) << "internal options are never shown";
    EXPECT_FALSE(states.contains("lmr")) << "hidden options are never shown";
    for (const char* never : {"autorotate", "City", "GPSLatitude", "rating"})
        EXPECT_EQ(states.value(never), Qt::Unchecked) << never;
    EXPECT_EQ(states.value("kelvin"), Qt::Checked);
    EXPECT_EQ(states.value("tint"), Qt::Checked);

    // The three curve options show as one node.
    CSettingsItem* curves = option(tree, "curves_m_cn");
    ASSERT_NE(curves, nullptr);
    EXPECT_EQ(curves->info.id, 162);
    EXPECT_EQ(curves->info.displayName, "Channel Curves");
    EXPECT_EQ(curves->info.value.toString(), "Curve Points");
    EXPECT_EQ(curves->isEnabled(), Qt::Checked);
    EXPECT_FALSE(states.contains("curves_m_cx"));
    EXPECT_FALSE(states.contains("curves_m_cy"));

    // Groups sorted without regard to case, options by id.
    QStringList groups;
    for (CSettingsItem* g : tree.getRootItem()->children) {
        groups << g->info.name;
        for (int i = 1; i < g->children.size(); ++i)
            EXPECT_LT(g->children.at(i - 1)->info.id, g->children.at(i)->info.id) << g->info.name.toStdString();
    }
    QStringList sorted = groups;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    EXPECT_EQ(groups, sorted);

    EXPECT_EQ(tree.currentLayer(), 0);
    EXPECT_EQ(tree.layerNames(), QStringList{"Layer 1"});

    // enableForCopyAllSettings: everything but the automatic rotation and
    // the metadata groups.
    tree.enableForCopyAllSettings();
    const Checks all = checks(tree);
    EXPECT_EQ(all.value("blackPoint"), Qt::Checked);
    EXPECT_EQ(all.value("rotateangle"), Qt::Checked);
    for (const char* never : {"autorotate", "City", "GPSLatitude", "rating"})
        EXPECT_EQ(all.value(never), Qt::Unchecked) << never;
}

TEST_F(SettingsTree, WithoutLayersThereIsNoTree)
{
    Settings none(false);
    CSettingsTreeController tree;
    tree.createSettingsMaps(&none);
    EXPECT_EQ(tree.currentLayer(), -1);
    EXPECT_EQ(tree.getRootItem(), nullptr);
    tree.enableAll();
    std::unique_ptr<Settings> copy(tree.copyEnabledSettings());
    EXPECT_EQ(base(*copy)->count(), 0);
}

TEST_F(SettingsTree, PartialGroupClickBringsBackTheStartOrAll)
{
    Settings settings(true);
    base(settings)->setDouble(QStringLiteral("exposureval"), 0, 0.5);
    CSettingsTreeController tree;
    tree.createSettingsMaps(&settings);

    CSettingsItem* exposure = group(tree, "Exposure");
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->isEnabled(), Qt::PartiallyChecked);
    tree.setItemEnabled(exposure, Qt::Checked);
    EXPECT_EQ(exposure->isEnabled(), Qt::Checked);
    tree.setItemEnabled(exposure, Qt::PartiallyChecked);
    const Checks back = checks(tree);
    EXPECT_EQ(back.value("exposureval"), Qt::Checked);
    EXPECT_EQ(back.value("blackPoint"), Qt::Unchecked);

    // A group none of whose options started checked: all of them.
    CSettingsItem* sharpening = group(tree, "Sharpening");
    ASSERT_NE(sharpening, nullptr);
    EXPECT_EQ(sharpening->isEnabled(), Qt::Unchecked);
    tree.setItemEnabled(sharpening, Qt::PartiallyChecked);
    EXPECT_EQ(sharpening->isEnabled(), Qt::Checked);

    tree.enableNone();
    EXPECT_EQ(exposure->isEnabled(), Qt::Unchecked);
    tree.resetEnabled();
    EXPECT_EQ(checks(tree).value("exposureval"), Qt::Checked);
    EXPECT_EQ(sharpening->isEnabled(), Qt::Unchecked);
}

// A translator that marks every text of the option table's context, so that
// the groups the tree compares are no longer the English words.
class SettingsTreeMarker : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "QObject") != 0 || !sourceText || !*sourceText)
            return QString();
        return QStringLiteral("<<%1>>").arg(QString::fromUtf8(sourceText));
    }
};

TEST_F(SettingsTree, MetadataGroupsStayUncheckedInATranslatedInterface)
{
    SettingsTreeMarker marker;
    ASSERT_TRUE(QCoreApplication::installTranslator(&marker));
    OptionTable* const savedTable = OptionList::s_table;
    OptionTable* const savedZeros = OptionList::s_ZeroTable;
    OptionList::s_table = nullptr;
    OptionList::s_ZeroTable = nullptr;
    OptionList::buildFactoryDefaults(true);
    {
        Settings settings(true);
        base(settings)->setString(QStringLiteral("City"), 0, QStringLiteral("Lyon"));
        base(settings)->setString(QStringLiteral("GPSLatitude"), 0, QStringLiteral("45,45.0N"));
        base(settings)->setInt(QStringLiteral("rating"), 0, 2);
        base(settings)->setDouble(QStringLiteral("exposureval"), 0, 0.5);
        base(settings)->copyOption(base(settings), FactoryOption::curves_m_cy, 0);
        CSettingsTreeController tree;
        tree.createSettingsMaps(&settings);
        ASSERT_NE(group(tree, "<<IPTC>>"), nullptr);
        const Checks states = checks(tree);
        for (const char* never : {"City", "GPSLatitude", "rating"})
            EXPECT_EQ(states.value(never), Qt::Unchecked) << never;
        EXPECT_EQ(states.value("exposureval"), Qt::Checked);
        EXPECT_NE(option(tree, "curves_m_cn"), nullptr) << "curves merge under the translated group too";
        EXPECT_FALSE(states.contains("curves_m_cy"));

        tree.enableForCopyAllSettings();
        std::unique_ptr<Settings> copy(tree.copyEnabledSettings());
        EXPECT_FALSE(base(*copy)->contains(QStringLiteral("City"), 0));
        EXPECT_TRUE(base(*copy)->contains(QStringLiteral("exposureval"), 0));
    }
    delete OptionList::s_table;
    delete OptionList::s_ZeroTable;
    OptionList::s_table = savedTable;
    OptionList::s_ZeroTable = savedZeros;
    QCoreApplication::removeTranslator(&marker);
}

struct CopyCase
{
    const char* what;
    std::function<void(OptionList*)> source;
    QStringList checked;
    // Present in the copy, and absent from it.
    QStringList present;
    QStringList absent;
    std::function<void(const OptionList*)> more;
};

TEST_F(SettingsTree, CopiesTheCheckedOptionsAndTheirCompletions)
{
    const QStringList balance = {"whitetype", "whitered", "whiteblue", "whitegreen", "lmb", "lmr",
                                 "kelvin", "tint", "lkelvin", "ltint", "ckelvin", "ctint"};
    const CopyCase cases[] = {
        {"crop left fills the rectangle; style 0 clears the resolution",
         [](OptionList* l) {
             l->setDouble(QStringLiteral("cropleft"), 0, 0.1);
             l->setDouble(QStringLiteral("croptop"), 0, 0.2);
             l->setDouble(QStringLiteral("cropwidth"), 0, 0.5);
             l->setInt(QStringLiteral("cropstyle"), 0, 0);
         },
         {"cropleft"},
         {"cropleft", "croptop", "cropwidth", "cropheight", "croppercent", "cropstyle", "cropdpi", "hasSettings"},
         {"cropmenuitem"},
         [](const OptionList* copy) {
             EXPECT_DOUBLE_EQ(copy->getDouble(QStringLiteral("cropdpi")), -1.0);
             EXPECT_DOUBLE_EQ(copy->getDouble(QStringLiteral("croptop")), 0.2);
             EXPECT_DOUBLE_EQ(copy->getDouble(QStringLiteral("cropwidth")), 0.5);
         }},
        {"a crop by size keeps no resolution reset",
         [](OptionList* l) {
             l->setDouble(QStringLiteral("cropleft"), 0, 0.1);
             l->setInt(QStringLiteral("cropstyle"), 0, 1);
         },
         {"cropleft"},
         {"cropleft", "croptop", "cropstyle"},
         {"cropdpi"},
         [](const OptionList* copy) { EXPECT_EQ(copy->getInt(QStringLiteral("cropstyle")), 1); }},
        {"the merged curves node copies the three curve options",
         [](OptionList* l) { l->copyOption(l, FactoryOption::curves_m_cn, 0); },
         {"curves_m_cn"},
         {"curves_m_cn", "curves_m_cx", "curves_m_cy", "hasSettings"},
         {},
         {}},
        {"metadata alone is no develop setting",
         [](OptionList* l) {
             l->setString(QStringLiteral("City"), 0, QStringLiteral("Lyon"));
             l->setInt(QStringLiteral("rating"), 0, 3);
         },
         {"City", "rating"},
         {"City", "rating"},
         {"hasSettings"},
         [](const OptionList* copy) { EXPECT_EQ(copy->getString(QStringLiteral("City")).toQString(), "Lyon"); }},
        {"any white balance option brings the whole balance",
         [](OptionList* l) { l->setInt(QStringLiteral("kelvin"), 0, 3200); },
         {"kelvin"},
         balance + QStringList{"hasSettings"},
         {"whiteauto"},
         [](const OptionList* copy) { EXPECT_EQ(copy->getInt(QStringLiteral("kelvin")), 3200); }},
        {"an option the source lacks is copied at its default",
         [](OptionList*) {},
         {"blackPoint"},
         {"blackPoint", "hasSettings"},
         {"exposureval"},
         {}},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings(true);
        c.source(base(settings));
        CSettingsTreeController tree;
        tree.createSettingsMaps(&settings);
        tree.enableNone();
        for (const QString& name : c.checked) {
            CSettingsItem* item = option(tree, name);
            ASSERT_NE(item, nullptr) << name.toStdString();
            tree.setItemEnabled(item, Qt::Checked);
        }
        std::unique_ptr<Settings> copy(tree.copyEnabledSettings());
        const OptionList* copied = base(*copy);
        for (const QString& name : c.present)
            EXPECT_TRUE(copied->contains(name, 0)) << name.toStdString();
        for (const QString& name : c.absent)
            EXPECT_FALSE(copied->contains(name, 0)) << name.toStdString();
        if (c.more)
            c.more(copied);
        EXPECT_EQ(copy->layers.size(), 1);
    }
}

TEST_F(SettingsTree, CopiesLayersAsChosen)
{
    Settings settings(true);
    addLayer(settings, 5, 1);
    addLayer(settings, Settings::kHealCloneLayerId, 2);
    addLayer(settings, 9, 3);
    auto ids = [](const Settings& s) {
        QStringList out;
        for (const SettingsLayer* layer : s.layersByPos)
            out << QStringLiteral("%1@%2").arg(layer->layerId).arg(layer->layerPos);
        return out.join(' ');
    };

    {
        CSettingsTreeController tree;
        tree.createSettingsMaps(&settings);
        EXPECT_EQ(tree.layerNames().size(), 3);
        tree.setupLayerPosCheckStateMap();
        Settings target(true);
        tree.copyEnabledLayers(&target);
        EXPECT_EQ(ids(target), "0@0") << "no layer checked";

        tree.layerPosToCheckStateMap()[0] = Qt::Checked;
        tree.layerPosToCheckStateMap()[1] = Qt::Checked;
        tree.layerPosToCheckStateMap()[2] = Qt::Checked;
        Settings renumbered(true);
        tree.copyEnabledLayers(&renumbered);
        EXPECT_EQ(ids(renumbered), "0@0 1@1 2147483647@2 3@3");

        tree.layerPosToCheckStateMap()[1] = Qt::Unchecked;
        Settings two(true);
        tree.copyEnabledLayers(&two);
        EXPECT_EQ(ids(two), "0@0 1@1 2@2");

        Settings all(true);
        tree.copyAllLayers(&all);
        EXPECT_EQ(ids(all), "0@0 5@1 2147483647@2 9@3");
        tree.copyEnabledLayers(CopyLayerChoice::AllLayers, &all);
        EXPECT_EQ(all.layers.size(), 4) << "the layer choice needs the layer-choice mode";
    }

    const struct
    {
        CopyLayerChoice::CopyLayers choice;
        int current;
        const char* expected;
    } choices[] = {
        {CopyLayerChoice::NoLayer, 9, "0@0"},
        {CopyLayerChoice::AllLayers, 9, "0@0 5@1 2147483647@2 9@3"},
        {CopyLayerChoice::CurrentLayer, 0, "0@0"},
        {CopyLayerChoice::CurrentLayer, 9, "0@0 1@1"},
        {CopyLayerChoice::HealCloneLayer, 0, "0@0 2147483647@1"},
    };
    for (const auto& c : choices) {
        settings.curLayer = c.current;
        CSettingsTreeController tree;
        tree.setLayerChoice(true);
        tree.createSettingsMaps(&settings);
        EXPECT_EQ(tree.layerNames(), (QStringList{"Heal/Clone", "All", "Current", "None"}));
        tree.copySetSelectedLayer(c.choice);
        EXPECT_EQ(tree.copySetSelectedLayer(), c.choice);
        Settings target(true);
        tree.copyEnabledLayers(c.choice, &target);
        EXPECT_EQ(ids(target), c.expected) << int(c.choice) << " current " << c.current;
        Settings ignored(true);
        tree.copyEnabledLayers(&ignored);
        EXPECT_EQ(ignored.layers.size(), 1);
    }

    CSettingsTreeController choice;
    choice.setLayerChoice(true);
    choice.createSettingsMaps(&settings);
    choice.enableAll();
    EXPECT_EQ(choice.copySetSelectedLayer(), CopyLayerChoice::AllLayers);
    choice.enableNone();
    EXPECT_EQ(choice.copySetSelectedLayer(), CopyLayerChoice::NoLayer);
    choice.copySetSelectedLayer(CopyLayerChoice::CopyLayers(17));
    EXPECT_EQ(choice.copySetSelectedLayer(), CopyLayerChoice::NoLayer);
}

TEST_F(SettingsTree, EnableForSpecificSettingsChecksWhatTheyHold)
{
    Settings settings(true);
    base(settings)->setDouble(QStringLiteral("exposureval"), 0, 1.0);
    Settings wanted(true);
    base(wanted)->setDouble(QStringLiteral("blackPoint"), 0, 0.1);
    base(wanted)->setString(QStringLiteral("City"), 0, QStringLiteral("x"));
    CSettingsTreeController tree;
    tree.createSettingsMaps(&settings);
    tree.enableForSpecificSettings(&wanted);
    const Checks states = checks(tree);
    QStringList on;
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        if (it.value() == Qt::Checked)
            on << it.key();
    }
    EXPECT_EQ(on, (QStringList{"City", "blackPoint"}));
}

TEST_F(SettingsTree, ModelShowsTheTree)
{
    Settings settings(true);
    base(settings)->setDouble(QStringLiteral("exposureval"), 0, 1.0);
    CSettingsTreeController tree;
    CSettingsTreeModel model(&tree);
    tree.setModel(&model);
    tree.createSettingsMaps(&settings);
    ASSERT_GT(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 2);
    QModelIndex exposureGroup;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data().toString() == "Exposure")
            exposureGroup = model.index(row, 0);
    }
    ASSERT_TRUE(exposureGroup.isValid());
    EXPECT_FALSE(model.parent(exposureGroup).isValid());
    EXPECT_EQ(exposureGroup.data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
    const QModelIndex first = model.index(0, 0, exposureGroup);
    EXPECT_EQ(model.parent(first), exposureGroup);
    EXPECT_TRUE(model.flags(first) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(model.setData(exposureGroup, int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(exposureGroup.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_FALSE(model.setData(model.index(0, 1, exposureGroup), int(Qt::Unchecked), Qt::CheckStateRole));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Value");

    CSettingsTreeController single;
    single.setSingleColumn(true);
    single.setReadOnly(true);
    CSettingsTreeModel singleModel(&single);
    single.createSettingsMaps(&settings);
    EXPECT_EQ(singleModel.columnCount(), 1);
    EXPECT_EQ(singleModel.flags(singleModel.index(0, 0)), Qt::ItemIsEnabled);
    EXPECT_FALSE(singleModel.setData(singleModel.index(0, 0), int(Qt::Unchecked), Qt::CheckStateRole));
}

} // namespace
