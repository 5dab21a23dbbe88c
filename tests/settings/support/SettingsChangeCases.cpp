#include "SettingsChangeCases.h"

#include "SettingsTestSupport.h"

#include "settings/SettingsRegion.h"

namespace settingstest {

// Base layer plus layers with the given ids at positions 1, 2, ... named
// after their id.
Settings* stack(std::initializer_list<int> ids)
{
    auto* settings = new Settings(true);
    int pos = 1;
    for (int id : ids) {
        SettingsLayer* layer = newLayer(id, pos++);
        layer->name = BString(QStringLiteral("L%1").arg(id));
        settings->addLayer(layer);
    }
    return settings;
}

SettingsLayer* base(Settings* settings)
{
    return settings->layers.value(0);
}

Settings* baseWithRegions(int count, int current)
{
    Settings* settings = stack({});
    for (int i = 1; i <= count; ++i)
        base(settings)->addRegion(new TestRegion(SettingsRegion::eCircular, i, i - 1, i));
    base(settings)->curRegion = current;
    return settings;
}

// Entered as a command or a reader builds a change: addLayer would give a
// layer without a position one on top, which moves it.
Settings* changeOf(std::initializer_list<SettingsLayer*> layers)
{
    auto* change = new Settings(false);
    for (SettingsLayer* layer : layers) {
        change->layers.insert(layer->layerId, layer);
        if (layer->layerPos >= 0)
            change->layersByPos.insert(layer->layerPos, layer);
    }
    return change;
}

SettingsLayer* withRegion(SettingsLayer* layer, SettingsRegion::RegionType type, int id, int pos,
                          double x)
{
    layer->addRegion(type == SettingsRegion::eCircular
                         ? new TestRegion(type, id, pos, x)
                         : new TestOutlineRegion(type, id, pos, x));
    return layer;
}

namespace {

const ChangeCase kCases[] = {
    {"NewLayerGoesInAtItsPosition", [] { return stack({2}); },
     [] {
         SettingsLayer* layer = changeLayer(3, 1);
         layer->name = BString("New");
         optionsOf(layer).setDouble(FactoryOption::exposureval, 0, 1.5, false);
         optionsOf(layer).setDouble(kPluginAmountId, kPluginOwner, 0.25, false);
         return changeOf({layer});
     },
     true,
     "cur=0 | @0 0 '' on cr=-1 {} [] | @1 3 'New' on cr=-1 {exposureval=1.5,Tint.amount=0.25} [] "
     "| @2 2 'L2' on cr=-1 {} []"},

    {"DeletedLayersGoAndPositionsCloseUp",
     [] {
         Settings* settings = stack({3, 5, 7});
         optionsOf(base(settings)).setDouble(FactoryOption::exposureval, 0, 1.0, false);
         SettingsLayer* five = settings->layers.value(5);
         optionsOf(five).setInt(FactoryOption::sat, 0, 10, false);
         optionsOf(five).setString(FactoryOption::keywordlist, 0, QStringLiteral("x"), false);
         withRegion(five, SettingsRegion::eBrush, 0, 0, 4.0);
         five->setEnabled(false);
         settings->curLayer = 7;
         return settings;
     },
     [] {
         auto* change = new Settings(false);
         change->delLayers = {3, 5};
         return change;
     },
     true, "cur=7 | @0 0 '' on cr=-1 {exposureval=1} [] | @1 7 'L7' on cr=-1 {} []"},

    {"CurrentLayerIsSetEvenWithoutSuchLayer", [] { return stack({2}); },
     [] {
         auto* change = new Settings(false);
         change->curLayer = 4;
         return change;
     },
     true, "cur=4 | @0 0 '' on cr=-1 {} [] | @1 2 'L2' on cr=-1 {} []"},

    {"CurrentRegionCleared", [] { return baseWithRegions(2, 1); },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         layer->curRegion = -2;
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {} [1@0:Circular:x1 2@1:Circular:x2]"},

    {"CurrentRegionSet", [] { return baseWithRegions(2, 1); },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         layer->curRegion = 2;
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=2 {} [1@0:Circular:x1 2@1:Circular:x2]"},

    {"EmptyNameKeepsNameAndLayerIsDisabled", [] { return stack({2}); },
     [] {
         SettingsLayer* layer = changeLayer(2, -1);
         layer->setEnabled(false);
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {} [] | @1 2 'L2' off cr=-1 {} []"},

    {"RegionOfAnotherKindReplacesTheOld", [] { return baseWithRegions(2); },
     [] { return changeOf({withRegion(changeLayer(0, -1), SettingsRegion::ePolygon, 1, 0, 9)}); },
     true, "cur=0 | @0 0 '' on cr=-1 {} [1@0:Polygon:x9 2@1:Circular:x2]"},

    {"NewRegionAtTheBottomPushesOthersUp", [] { return baseWithRegions(2); },
     [] { return changeOf({withRegion(changeLayer(0, -1), SettingsRegion::eCircular, 3, 0, 3)}); },
     true, "cur=0 | @0 0 '' on cr=-1 {} [3@0:Circular:x3 1@1:Circular:x1 2@2:Circular:x2]"},

    {"MovedRegionMakesRoom", [] { return baseWithRegions(3); },
     [] { return changeOf({withRegion(changeLayer(0, -1), SettingsRegion::eCircular, 1, 2, 1)}); },
     true, "cur=0 | @0 0 '' on cr=-1 {} [2@0:Circular:x2 3@1:Circular:x3 1@2:Circular:x1]"},

    {"DeletedRegion", [] { return baseWithRegions(2); },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         layer->delRegions = {1};
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {} [2@0:Circular:x2]"},

    {"RegionsOfAnInvertedLayerStayInverted",
     [] {
         Settings* settings = stack({2});
         SettingsLayer* layer = settings->layers.value(2);
         optionsOf(layer).setBool(FactoryOption::invertRegions, 0, true, false);
         withRegion(layer, SettingsRegion::eCircular, 1, 0, 1)->regions.value(1)->setInvertsAlpha(
             true);
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(2, -1);
         optionsOf(layer).setDouble(FactoryOption::exposureval, 0, 0.5, false);
         return changeOf({withRegion(layer, SettingsRegion::eCircular, 1, 0, 5)});
     },
     true,
     "cur=0 | @0 0 '' on cr=-1 {} [] "
     "| @1 2 'L2' on cr=-1 {exposureval=0.5,invertRegions=1} [1@0:Circular:x5:inv]"},

    {"TogglingInversionReachesEveryRegion",
     [] {
         Settings* settings = stack({2});
         SettingsLayer* layer = settings->layers.value(2);
         optionsOf(layer).setBool(FactoryOption::invertRegions, 0, true, false);
         withRegion(layer, SettingsRegion::eCircular, 1, 0, 1);
         withRegion(layer, SettingsRegion::eCircular, 2, 1, 2);
         layer->syncRegionInversion();
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(2, -1);
         optionsOf(layer).setBool(FactoryOption::invertRegions, 0, false, false);
         return changeOf({layer});
     },
     true,
     "cur=0 | @0 0 '' on cr=-1 {} [] "
     "| @1 2 'L2' on cr=-1 {invertRegions=0} [1@0:Circular:x1 2@1:Circular:x2]"},

    {"MovedLayerMakesRoom", [] { return stack({2, 3, 4}); },
     [] { return changeOf({changeLayer(2, 3)}); }, true,
     "cur=0 | @0 0 '' on cr=-1 {} [] | @1 3 'L3' on cr=-1 {} [] | @2 4 'L4' on cr=-1 {} [] "
     "| @3 2 'L2' on cr=-1 {} []"},

    {"UnmovedLayersStayInPlace", [] { return stack({2, 3}); },
     [] {
         SettingsLayer* two = changeLayer(2, -1);
         optionsOf(two).setInt(FactoryOption::sat, 0, 1, false);
         SettingsLayer* three = changeLayer(3, -1);
         optionsOf(three).setInt(FactoryOption::sat, 0, 2, false);
         return changeOf({two, three});
     },
     true,
     "cur=0 | @0 0 '' on cr=-1 {} [] | @1 2 'L2' on cr=-1 {sat=1} [] | @2 3 'L3' on cr=-1 {sat=2} []"},

    {"NewLayerWithoutPositionGoesOnTop", [] { return stack({2}); },
     [] {
         SettingsLayer* layer = changeLayer(5, -1);
         layer->name = BString("Top");
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {} [] | @1 2 'L2' on cr=-1 {} [] | @2 5 'Top' on cr=-1 {} []"},

    {"AddedOption", [] { return stack({}); },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         optionsOf(layer).setDouble(FactoryOption::exposureval, 0, 2.0, false);
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {exposureval=2} []"},

    {"RemovedOptions",
     [] {
         Settings* settings = stack({});
         OptionList& options = optionsOf(base(settings));
         options.setDouble(FactoryOption::exposureval, 0, 1.0, false);
         options.setInt(FactoryOption::sat, 0, 5, false);
         options.setDouble(kPluginAmountId, kPluginOwner, 0.75, false);
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         layer->removedOptions = new OptionList(true);
         layer->removedOptions->add(FactoryOption::exposureval, 0);
         layer->removedOptions->add(kPluginAmountId, kPluginOwner);
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {sat=5} []"},

    {"KeywordsMergeIntoTheList",
     [] {
         Settings* settings = stack({});
         optionsOf(base(settings)).setString(FactoryOption::keywordlist, 0, QStringLiteral("a"), false);
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         optionsOf(layer).setString(FactoryOption::keywordlist, 0, QStringLiteral("b"), false);
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {keywordlist=a,b} []"},

    {"KeywordsReplaceTheListWithoutMerging",
     [] {
         Settings* settings = stack({});
         optionsOf(base(settings)).setString(FactoryOption::keywordlist, 0, QStringLiteral("a"), false);
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         optionsOf(layer).setString(FactoryOption::keywordlist, 0, QStringLiteral("b"), false);
         return changeOf({layer});
     },
     false, "cur=0 | @0 0 '' on cr=-1 {keywordlist=b} []"},

    // Compound changes: one change that adds, deletes or moves layers or
    // regions together with edits elsewhere.
    {"AddedLayerWithAnEditOfAnotherLayer", [] { return stack({1, 2}); },
     [] {
         SettingsLayer* two = changeLayer(2, -1);
         optionsOf(two).setInt(FactoryOption::sat, 0, 10, false);
         return changeOf({changeLayer(4, 1), two});
     },
     true,
     "cur=0 | @0 0 '' on cr=-1 {} [] | @1 4 '' on cr=-1 {} [] | @2 1 'L1' on cr=-1 {} [] "
     "| @3 2 'L2' on cr=-1 {sat=10} []"},

    {"TwoLayersAddedAtOnePosition", [] { return stack({2}); },
     [] {
         SettingsLayer* five = changeLayer(5, 1);
         five->name = BString("Five");
         SettingsLayer* six = changeLayer(6, 1);
         six->name = BString("Six");
         return changeOf({five, six});
     },
     true,
     "cur=0 | @0 0 '' on cr=-1 {} [] | @1 6 'Six' on cr=-1 {} [] | @2 5 'Five' on cr=-1 {} [] "
     "| @3 2 'L2' on cr=-1 {} []"},

    {"UnnamedLayerRenamed",
     [] {
         Settings* settings = stack({2});
         settings->layers.value(2)->name = BString();
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(2, -1);
         layer->name = BString("Sky");
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {} [] | @1 2 'Sky' on cr=-1 {} []"},

    {"LayersAddedDeletedAndMovedWithEdits",
     [] {
         Settings* settings = stack({1, 2, 3, 4});
         optionsOf(settings->layers.value(2)).setInt(FactoryOption::sat, 0, 7, false);
         settings->curLayer = 2;
         return settings;
     },
     [] {
         SettingsLayer* one = changeLayer(1, -1);
         one->name = BString("One");
         SettingsLayer* three = changeLayer(3, -1);
         optionsOf(three).setInt(FactoryOption::sat, 0, 5, false);
         SettingsLayer* added = changeLayer(7, 3);
         added->name = BString("L7");
         Settings* change = changeOf({one, three, changeLayer(4, 1), added});
         change->delLayers = {2};
         change->curLayer = 7;
         return change;
     },
     true,
     "cur=7 | @0 0 '' on cr=-1 {} [] | @1 4 'L4' on cr=-1 {} [] | @2 1 'One' on cr=-1 {} [] "
     "| @3 7 'L7' on cr=-1 {} [] | @4 3 'L3' on cr=-1 {sat=5} []"},

    {"RegionsAddedDeletedAndMovedWithAnEdit", [] { return baseWithRegions(3, 2); },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         layer->delRegions = {2};
         withRegion(layer, SettingsRegion::eCircular, 1, 1, 1);
         withRegion(layer, SettingsRegion::eCircular, 4, 0, 4);
         layer->regions.insert(3, new TestRegion(SettingsRegion::eCircular, 3, -1, 9));
         layer->curRegion = 4;
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=4 {} [4@0:Circular:x4 1@1:Circular:x1 3@2:Circular:x9]"},

    {"KeywordsRemovedAndAddedByMerging",
     [] {
         Settings* settings = stack({});
         optionsOf(base(settings)).setString(FactoryOption::keywordlist, 0, QStringLiteral("a,b,c"), false);
         return settings;
     },
     [] {
         SettingsLayer* layer = changeLayer(0, -1);
         optionsOf(layer).setString(FactoryOption::keywordlist, 0, QStringLiteral("-b,d"), false);
         return changeOf({layer});
     },
     true, "cur=0 | @0 0 '' on cr=-1 {keywordlist=a,c,d} []"},
};

} // namespace

const std::vector<ChangeCase>& changeCases()
{
    static const std::vector<ChangeCase> cases(std::begin(kCases), std::end(kCases));
    return cases;
}

} // namespace settingstest
