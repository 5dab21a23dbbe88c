#include "../StartupTestSupport.h"

#include "common/TestSupport.h"
#include "core/base/MessageLog.h"
#include "core/state/ProgramArguments.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

QVariant asVariant(const BString& value)
{
    return value.toQString();
}
template <class T>
QVariant asVariant(const T& value)
{
    return QVariant::fromValue(value);
}

template <class T>
T fromVariant(const QVariant& value)
{
    return value.value<T>();
}
template <>
BString fromVariant<BString>(const QVariant& value)
{
    return BString(value.toString());
}

// One mirrored preference: its key, the value an empty store gives, another
// value to store, the member and its setter.
struct Preference
{
    const char* key;
    QVariant defaultValue;
    QVariant otherValue;
    std::function<QVariant(Globals&)> member;
    std::function<void(Globals&, const QVariant&)> set;
};

#define PREFERENCE(key, member, setter, defaultValue, otherValue)                                 \
    Preference                                                                                     \
    {                                                                                              \
        key, QVariant(defaultValue), QVariant(otherValue),                                         \
            [](Globals& g) { return asVariant(g.member); },                                       \
            [](Globals& g, const QVariant& v) { g.setter(fromVariant<decltype(g.member)>(v)); } \
    }

const QList<Preference>& preferences()
{
    static const QList<Preference> table{
        PREFERENCE("/Preferences/Devel/batchFlight", batchFlight, setBatchFlight, 3, 5),
        PREFERENCE("/Preferences/Devel/resourceUsage", resourceUsage, setResourceUsage, 0, 2),
        PREFERENCE("/Preferences/Devel/maxIO", maxIO, setMaxIO, 0, 3),
        PREFERENCE("/Preferences/Devel/maxCPU", maxCPU, setMaxCPU, 0, 7),
        PREFERENCE("/Preferences/General/clicktoolsize", clickSize, setClickSize, 0, 1),
        PREFERENCE("/Preferences/General/allowHover", allowHover, setAllowHover, false, true),
        PREFERENCE("/Preferences/General/hovertime", hoverTime, setHoverTime, 500, 750),
        PREFERENCE("/Preferences/General/DoAllowCatalogXMPCreation", doAllowCatalogXMPCreation,
                   setDoAllowCatalogXMPCreation, true, false),
        PREFERENCE("/Preferences/General/DoCheckForUpdatesOnStartup", doCheckForUpdatesOnStartup,
                   setDoCheckForUpdatesOnStartup, true, false),
        PREFERENCE("/Preferences/General/defaultJPEGProfile", defaultJPEGProfile, setDefaultJPEGProfile,
                   "srgb.icm", "adobe.icc"),
        PREFERENCE("/Preferences/General/defaultTIFFProfile", defaultTIFFProfile, setDefaultTIFFProfile,
                   "srgb.icm", "prophoto.icc"),
        PREFERENCE("/Preferences/Display/maxMultiviewImages", maxMultiviewImages, setMaxMultiviewImages, 6, 4),
        PREFERENCE("/Preferences/Display/shadowWarn", shadowWarn, setShadowWarn, 1, 9),
        PREFERENCE("/Preferences/Display/highlightWarn", hilightWarn, setHilightWarn, 254, 240),
        PREFERENCE("/Preferences/Display/lockZoom", lockZoom, setLockZoom, true, false),
        PREFERENCE("/Preferences/Display/multiView", multiView, setMultiView, false, true),
        PREFERENCE("/Preferences/Display/magRound", magRound, setMagRound, true, false),
        PREFERENCE("/Preferences/Display/altRowColor", altRowColor, setAltRowColor, false, true),
        PREFERENCE("/Preferences/Display/smallUI", smallUI, setSmallUI, false, true),
        PREFERENCE("/Preferences/Display/metadataViewerUpdatesOnMouseOver", metadataViewerUpdatesOnMouseOver,
                   setMetadataViewerUpdatesOnMouseOver, false, true),
        PREFERENCE("/Preferences/Display/imageBackground", imageBackground, setImageBackground, 0xFF000000u,
                   0xFF102030u),
        PREFERENCE("/Preferences/Display/exifToolIptcDataSet", exifToolIptcDataSet, setExifToolIptcDataSet,
                   "Small", "Full"),
        PREFERENCE("/Preferences/Display/dateFormat", dateFormat, setDateFormat, "yyyy-MM-dd h:mm:ss a",
                   "dd.MM.yyyy"),
        PREFERENCE("/Preferences/Display/maintainZoomWhenSwitchingImages", maintainZoomWhenSwitchingImages,
                   setMaintainZoomWhenSwitchingImages, false, true),
        PREFERENCE("/Preferences/Display/doImageViewZoomAnimation", doImageViewZoomAnimation,
                   setDoImageViewZoomAnimation, true, false),
        PREFERENCE("/Preferences/Display/doOnlyShowHighQualityPreviews", doOnlyShowHighQualityPreviews,
                   setDoOnlyShowHighQualityPreviews, false, true),
        PREFERENCE("/Preferences/Display/alwaysDisplayFilename", alwaysDisplayFilename, setAlwaysDisplayFilename,
                   false, true),
        PREFERENCE("/Preferences/Display/useSoftProofing", useSoftProofing, setUseSoftProofing, false, true),
        PREFERENCE("/Preferences/Cache/makeImportPreviews", makeImportPreviews, setMakeImportPreviews, true, false),
        PREFERENCE("/Preferences/Cropping/CropOpacity", cropOpacity, setCropOpacity, 50.0f, 75.5f),
        PREFERENCE("/Preferences/Cropping/cropGridOn", cropGridOn, setCropGridOn, 0, 1),
        PREFERENCE("/Preferences/Cropping/cropShowSize", cropShowSize, setCropShowSize, 0, 1),
        PREFERENCE("/Preferences/Cropping/cropFrameOn", cropFrameOn, setCropFrameOn, 0, 1),
        PREFERENCE("/Preferences/Cropping/cropGridSize", cropGridSize, setCropGridSize, 3, 5),
    };
    return table;
}

#undef PREFERENCE

Globals::Hooks preferenceHooks()
{
    Globals::Hooks hooks;
    hooks.defaultBatchItems = [] { return 3; };
    hooks.maxBatchItems = [] { return 8; };
    hooks.systemMonitorProfile = [] { return QStringLiteral("display.icc"); };
    return hooks;
}

} // namespace

// ---- preference values ----

using GlobalsPreferencesTest = GlobalsFixture;

TEST_F(GlobalsPreferencesTest, EmptyStoreGivesTheDefaults)
{
    Globals& g = make(preferenceHooks());
    g.readPreferences();
    for (const Preference& preference : preferences())
        EXPECT_EQ(preference.member(g).toString(), preference.defaultValue.toString()) << preference.key;
    EXPECT_TRUE(g.browserFileTypes.isEmpty());
    EXPECT_EQ(g.fileType, 0);
    EXPECT_TRUE(g.hrON);
    EXPECT_EQ(g.monitorProfile.toQString(), QStringLiteral("display.icc"));
    EXPECT_EQ(storedValue(QStringLiteral("/Preferences/lastSelectedPrefRow")).toInt(), 0);
}

TEST_F(GlobalsPreferencesTest, StoredValuesAreReadIntoTheMembers)
{
    for (const Preference& preference : preferences())
        storeValue(QLatin1String(preference.key), preference.otherValue);
    storeValue(QStringLiteral("/Preferences/browsetypes"), QStringList{QStringLiteral(".CR2"), QStringLiteral(".NEF")});
    storeValue(QStringLiteral("/Preferences/filetype"), 2);
    storeValue(QStringLiteral("/Preferences/lastSelectedPrefRow"), 4);

    Globals& g = make(preferenceHooks());
    g.readPreferences();
    for (const Preference& preference : preferences())
        EXPECT_EQ(preference.member(g).toString(), preference.otherValue.toString()) << preference.key;
    EXPECT_EQ(g.browserFileTypes, (QStringList{QStringLiteral(".CR2"), QStringLiteral(".NEF")}));
    EXPECT_EQ(g.fileType, 2);
    EXPECT_EQ(storedValue(QStringLiteral("/Preferences/lastSelectedPrefRow")).toInt(), 0);
}

TEST_F(GlobalsPreferencesTest, SettersWriteMemberAndKeyAtOnce)
{
    Globals& g = make(preferenceHooks());
    g.readPreferences();
    for (const Preference& preference : preferences()) {
        preference.set(g, preference.otherValue);
        EXPECT_EQ(preference.member(g).toString(), preference.otherValue.toString()) << preference.key;
        EXPECT_EQ(storedValue(QLatin1String(preference.key)).toString(), preference.otherValue.toString())
            << preference.key;
    }

    // The next start reads what the setters wrote.
    Globals& next = make(preferenceHooks());
    next.readPreferences();
    for (const Preference& preference : preferences())
        EXPECT_EQ(preference.member(next).toString(), preference.otherValue.toString()) << preference.key;
}

TEST_F(GlobalsPreferencesTest, ReadingAndSettingApplyTheLimits)
{
    storeValue(QStringLiteral("/Preferences/General/clicktoolsize"), 5);
    storeValue(QStringLiteral("/Preferences/Devel/batchFlight"), 20);
    storeValue(QStringLiteral("/Preferences/Devel/hrON"), false);
    Globals& g = make(preferenceHooks());
    g.readPreferences();
    EXPECT_EQ(g.clickSize, 2);
    EXPECT_EQ(g.batchFlight, 8);
    EXPECT_TRUE(g.hrON);

    g.setMaxMultiviewImages(9);
    EXPECT_EQ(g.maxMultiviewImages, 6);
    EXPECT_EQ(storedValue(QStringLiteral("/Preferences/Display/maxMultiviewImages")).toInt(), 6);
    g.sethrON(false);
    EXPECT_FALSE(storedValue(QStringLiteral("/Preferences/Devel/hrON")).toBool());

    // The file types are replaced under their lock and never written.
    QStringList types{QStringLiteral(".DNG")};
    g.setBrowserFileTypes(types);
    EXPECT_EQ(g.browserFileTypes, types);
    EXPECT_FALSE(store()->contains(QStringLiteral("/Preferences/browsetypes")));
}

TEST_F(GlobalsPreferencesTest, MonitorProfileFollowsTheSystemUnlessTurnedOff)
{
    storeValue(QStringLiteral("/Preferences/Display/monitorProfile"), QStringLiteral("mine.icc"));
    Globals& g = make(preferenceHooks());
    g.readPreferences();
    EXPECT_EQ(g.monitorProfile.toQString(), QStringLiteral("display.icc"));

    storeValue(QStringLiteral("/Preferences/Display/useSystemProfile"), false);
    Globals& own = make(preferenceHooks());
    own.readPreferences();
    EXPECT_EQ(own.monitorProfile.toQString(), QStringLiteral("mine.icc"));
}

TEST_F(GlobalsPreferencesTest, MissingSoftProofingProfileFallsBackToTheShippedOne)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("support/Profiles"))));
    testsupport::writeFile(path(QStringLiteral("support/Profiles/srgb.icm")));
    const QString shipped = QFileInfo(path(QStringLiteral("support/Profiles/srgb.icm"))).canonicalFilePath();
    const QString mine = path(QStringLiteral("mine.icc"));
    testsupport::writeFile(mine);
    storeValue(QStringLiteral("/Preferences/Display/softProofingProfile"), mine);
    storeValue(QStringLiteral("/Preferences/Display/useSoftProofing"), true);

    Globals& g = make();
    g.systemHome = path(QStringLiteral("support"));
    g.readPreferences();
    EXPECT_EQ(g.softProofingProfile.toQString(), mine);
    EXPECT_TRUE(g.useSoftProofing);

    ASSERT_TRUE(QFile::remove(mine));
    g.readPreferences();
    EXPECT_EQ(g.softProofingProfile.toQString(), shipped);
    EXPECT_FALSE(g.useSoftProofing);
    EXPECT_EQ(storedValue(QStringLiteral("/Preferences/Display/softProofingProfile")).toString(), shipped);
    EXPECT_FALSE(storedValue(QStringLiteral("/Preferences/Display/useSoftProofing")).toBool());
}

// ---- the object itself ----

using GlobalsTest = GlobalsFixture;

TEST_F(GlobalsTest, StoredLanguageOutsideTheTableStartsInEnglish)
{
    const struct {
        int stored;
        int expected;
    } cases[] = {{3, 3}, {5, 5}, {7, 0}, {6, 0}, {-1, 0}};
    for (const auto& c : cases) {
        storeValue(QStringLiteral("/Preferences/General/Language"), c.stored);
        EXPECT_EQ(make().language, c.expected) << c.stored;
    }
}

TEST_F(GlobalsTest, DeveloperModeNeedsTheUnlockValue)
{
    const struct {
        QVariant wishes;
        QVariant unlockValue;
        bool profilerMode;
    } cases[] = {
        {QVariant(), QVariant(), false},
        {828, QVariant(), false},
        {829, QVariant(), true},
        {829, 1234, false},
        {1234, 1234, true},
    };
    for (const auto& c : cases) {
        store()->clear();
        storeValue(QStringLiteral("/Preferences/Devel/profilerMode"), true);
        if (c.wishes.isValid())
            storeValue(QStringLiteral("NoQuindleWishes"), c.wishes);
        if (c.unlockValue.isValid())
            storeValue(QStringLiteral("/Preferences/Devel/UnlockValue"), c.unlockValue);
        Globals& g = make();
        EXPECT_EQ(g.profilerMode, c.profilerMode) << c.wishes.toString().toStdString();

        // Outside developer mode the setter changes nothing.
        g.setProfilerMode(false);
        EXPECT_EQ(storedValue(QStringLiteral("/Preferences/Devel/profilerMode")).toBool(), !c.profilerMode);
    }
}

TEST_F(GlobalsTest, CrashRecoveryFlags)
{
    const struct {
        const char* name;
        QVariant cleanExit;
        QVariant dbError;
        QVariant lastSelection;
        bool crashed;
        bool resume;
        bool rebuildCache;
    } cases[] = {
        {"first start", QVariant(), QVariant(), QVariant(), false, false, false},
        {"crash while browsing files", false, QVariant(), "FileSystem", true, true, true},
        {"crash in the library", false, QVariant(), "Library", true, false, false},
        {"database error while browsing files", true, true, "FileSystem", false, true, true},
        {"clean run", true, false, "FileSystem", false, false, false},
    };
    for (const auto& c : cases) {
        store()->clear();
        if (c.cleanExit.isValid())
            storeValue(QStringLiteral("CleanExit"), c.cleanExit);
        if (c.dbError.isValid())
            storeValue(QStringLiteral("DbError"), c.dbError);
        if (c.lastSelection.isValid())
            storeValue(QStringLiteral("LastSelection/active"), c.lastSelection);
        Globals& g = make();
        g.readCrashFlags();
        EXPECT_EQ(g.lastRunCrashed, c.crashed) << c.name;
        EXPECT_EQ(g.resumeLastSelection, c.resume) << c.name;
        EXPECT_EQ(g.rebuildCache, c.rebuildCache) << c.name;
        // Written to disk at once, so that a crash from here on is seen.
        EXPECT_TRUE(testsupport::readFile(g.settings.fileName()).contains("CleanExit=false")) << c.name;
    }
}

TEST_F(GlobalsTest, StartupOverridesFromArgumentsAndKeys)
{
    const struct {
        const char* name;
        bool nukeArgument;
        bool shift;
        bool control;
        bool alt;
        bool nuke;
        bool rebuildCache;
    } cases[] = {
        {"nothing", false, false, false, false, false, false},
        {"-nuke with Shift", true, true, false, false, true, false},
        {"Shift alone", false, true, false, false, false, true},
        {"Shift and Control", false, true, true, false, true, false},
        {"Control alone", false, false, true, false, false, false},
        {"-nuke with Alt", true, false, false, true, true, false},
        {"Shift with Alt", false, true, false, true, false, true},
    };
    for (const auto& c : cases) {
        store()->clear();
        storeValue(QStringLiteral("LastSelection/active"), QStringLiteral("FileSystem"));
        Globals& g = make();
        delete g.programArguments;
        QStringList arguments{QStringLiteral("ZandrelPro")};
        if (c.nukeArgument)
            arguments.append(QStringLiteral("-nuke"));
        g.programArguments = new ProgramArguments(arguments);
        g.applyStartupOverrides(c.shift, c.control, c.alt);
        EXPECT_EQ(g.nuke, c.nuke) << c.name;
        EXPECT_EQ(g.rebuildCache, c.rebuildCache) << c.name;
        EXPECT_EQ(storedValue(QStringLiteral("LastSelection/active")).toString(),
                  c.alt ? QStringLiteral("Invalid") : QStringLiteral("FileSystem"))
            << c.name;
    }
}

TEST_F(GlobalsTest, RestartStartsOneFreshCopyWithTheRestartArgument)
{
    QStringList launches;
    Globals::Hooks hooks;
    hooks.startDetached = [&launches](const QString& program, const QStringList& arguments) {
        launches.append(program + QLatin1Char(' ') + arguments.join(QLatin1Char('|')));
        return true;
    };
    make(hooks).restartTarvel();
    EXPECT_EQ(launches, QStringList{QCoreApplication::applicationFilePath() + QStringLiteral(" -restart")});
}

TEST_F(GlobalsTest, AdoptedObjectsGoWithTheGlobalStateInAdoptionOrder)
{
    QStringList deleted;
    struct Tracked
    {
        QStringList* log;
        QString name;
        ~Tracked() { log->append(name); }
    };
    Tracked* first = nullptr;
    Tracked* second = nullptr;
    Globals& g = make();
    g.adopt(first, new Tracked{&deleted, QStringLiteral("first")});
    g.adopt(second, new Tracked{&deleted, QStringLiteral("second")});
    m_globals.reset();
    EXPECT_EQ(deleted, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

// ---- folders ----

using GlobalsPathsTest = GlobalsFixture;

TEST_F(GlobalsPathsTest, FirstRunAsksForTheFoldersAndStoresTheAnswers)
{
    FakePrompt prompt;
    prompt.chosenUser = path(QStringLiteral("chosen/")) + QLatin1Char('/');
    prompt.chosenCatalog = path(QStringLiteral("catalogs/"));
    Globals& g = make();
    ASSERT_TRUE(g.setupPaths());

    EXPECT_EQ(prompt.folderQuestions, 1);
    EXPECT_EQ(prompt.proposedUser, QDir::toNativeSeparators(Globals::defaultUserFolder()));
    EXPECT_EQ(prompt.proposedCatalog, QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/Pictures/Zandrel Catalog")));
    EXPECT_TRUE(g.firstUse);
    // One trailing "/" goes, a second one stays.
    EXPECT_EQ(g.userHome.toQString(), path(QStringLiteral("chosen/")));
    EXPECT_EQ(g.dbHome.toQString(), path(QStringLiteral("catalogs")));
    EXPECT_EQ(storedValue(QStringLiteral("/Preferences/General/UserFolder")).toString(), g.userHome.toQString());
    EXPECT_EQ(storedValue(QStringLiteral("/Preferences/General/CatalogFolder")).toString(), g.dbHome.toQString());
    EXPECT_EQ(g.defaultsFolder.toQString(), g.userHome.toQString() + QStringLiteral("/defaults/"));
    EXPECT_EQ(MessageLog::logFilePath(), g.userHome.toQString() + QStringLiteral("/ZandrelPro.log"));
}

TEST_F(GlobalsPathsTest, CancellingTheFirstRunQuestionEndsTheStart)
{
    FakePrompt prompt;
    prompt.acceptFolders = false;
    EXPECT_FALSE(make().setupPaths());
    EXPECT_FALSE(store()->contains(QStringLiteral("/Preferences/General/UserFolder")));
}

TEST_F(GlobalsPathsTest, UnusableStoredFolderCountsAsFirstRun)
{
    testsupport::writeFile(path(QStringLiteral("a-file")));
    for (const QString& stored : {path(QStringLiteral("missing")), path(QStringLiteral("a-file"))}) {
        FakePrompt prompt;
        storeValue(QStringLiteral("/Preferences/General/UserFolder"), stored);
        Globals& g = make();
        ASSERT_TRUE(g.setupPaths());
        EXPECT_EQ(prompt.folderQuestions, 1) << stored.toStdString();
        EXPECT_EQ(prompt.proposedUser, QDir::toNativeSeparators(stored));
    }
}

TEST_F(GlobalsPathsTest, LegacyUserFolderKeyMovesToItsNewPlace)
{
    FakePrompt prompt;
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("old home"))));
    storeValue(QStringLiteral("/Preferences/homedir"), path(QStringLiteral("old home")));
    Globals& g = make();
    ASSERT_TRUE(g.setupPaths());
    EXPECT_EQ(prompt.folderQuestions, 0);
    EXPECT_FALSE(g.firstUse);
    EXPECT_EQ(g.userHome.toQString(), path(QStringLiteral("old home")));
    EXPECT_FALSE(store()->contains(QStringLiteral("/Preferences/homedir")));
    EXPECT_EQ(storedValue(QStringLiteral("/Preferences/General/UserFolder")).toString(), path(QStringLiteral("old home")));
}

TEST_F(GlobalsPathsTest, ProfileFoldersAndHelpLocation)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("home"))));
    storeValue(QStringLiteral("/Preferences/General/UserFolder"), path(QStringLiteral("home")));
    storeValue(QStringLiteral("/Preferences/General/Language"), 5);
    Globals& g = make();
    ASSERT_TRUE(g.setupPaths());
    EXPECT_EQ(g.getHelpLocation(), QStringLiteral("/webhelp/ja/index.html"));
    EXPECT_EQ(g.userProfilesFolder(), path(QStringLiteral("home/User Profiles")));
    EXPECT_EQ(g.generatedProfilesFolder(), path(QStringLiteral("home/Generated Profiles")));
    EXPECT_FALSE(QFileInfo::exists(g.generatedProfilesFolder()));

    // Developer mode makes the generated-profiles folder at start-up.
    storeValue(QStringLiteral("NoQuindleWishes"), 829);
    storeValue(QStringLiteral("/Preferences/Devel/profilerMode"), true);
    ASSERT_TRUE(make().setupPaths());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("home/Generated Profiles"))).isDir());
}

// ---- languages ----

TEST(GlobalsLanguagesTest, CodesAndNames)
{
    const struct {
        const char* name;
        int index;
    } names[] = {{"de_CH", 1}, {"de", 1}, {"pt_BR", 0}, {"JA_jp", 5}, {"nl_BE", 4}, {"x", 0}, {"", 0}};
    for (const auto& c : names)
        EXPECT_EQ(Globals::langIDforName(QLatin1String(c.name)), c.index) << c.name;

    EXPECT_EQ(Globals::nameForLanguage(5), QStringLiteral("ja"));
    EXPECT_EQ(Globals::nameForHDRLanguage(5), QStringLiteral("jp"));
    for (int outside : {-2, 6})
        EXPECT_EQ(Globals::nameForLanguage(outside), QStringLiteral("en"));
    EXPECT_EQ(Globals::nameForHDRLanguage(6), QStringLiteral("en"));
}

class GlobalsTranslatorsTest : public GlobalsFixture
{
protected:
    void SetUp() override
    {
        GlobalsFixture::SetUp();
        const QString built = QStringLiteral(ZANDREL_TEST_QM_DIR);
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("support/locale"))));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("user/locale"))));
        ASSERT_TRUE(QFile::copy(built + QStringLiteral("/system_de.qm"), path(QStringLiteral("support/locale/zandrel_de.qm"))));
        ASSERT_TRUE(QFile::copy(built + QStringLiteral("/user_de.qm"), path(QStringLiteral("user/locale/zandrel_de.qm"))));
        m_pluginFile = path(QStringLiteral("Plugin_DE.qm"));
        ASSERT_TRUE(QFile::copy(built + QStringLiteral("/plugin_de.qm"), m_pluginFile));
        // Not a translator file: skipped, the others still load.
        testsupport::writeFile(path(QStringLiteral("support/locale/broken_de.qm")), "not a translation");
    }

    Globals& makeWithFolders(const QStringList& pluginFiles = {})
    {
        Globals::Hooks hooks;
        hooks.pluginLocaleFiles = [pluginFiles] { return pluginFiles; };
        Globals& g = make(hooks);
        g.systemHome = path(QStringLiteral("support"));
        g.userHome = path(QStringLiteral("user"));
        return g;
    }

    static QString hello() { return QCoreApplication::translate("GlobalsTest", "Hello"); }

    QString m_pluginFile;
};

TEST_F(GlobalsTranslatorsTest, ApplicationTranslatorsFirstThenUserAndPluginOnes)
{
    Globals& g = makeWithFolders({m_pluginFile, path(QStringLiteral("plugin_fr.qm"))});
    g.setLanguage(1, true);
    EXPECT_EQ(hello(), QStringLiteral("Hallo (system)"));
    EXPECT_EQ(g.translators.size(), 1);

    // Later files win: the user's over the program's, the plug-ins' over both.
    g.setLanguage(1, false);
    EXPECT_EQ(hello(), QStringLiteral("Hallo (plugin)"));
    EXPECT_EQ(g.translators.size(), 3);
    EXPECT_EQ(storedValue(QStringLiteral("/Preferences/General/Language")).toInt(), 1);

    // Installing again replaces the set rather than adding to it.
    g.setLanguage(1, false);
    EXPECT_EQ(g.translators.size(), 3);

    g.setLanguage(0, false);
    EXPECT_EQ(hello(), QStringLiteral("Hello"));
    EXPECT_TRUE(g.translators.isEmpty());
    EXPECT_EQ(g.language, 0);
}

TEST_F(GlobalsTranslatorsTest, UserTranslatorsOverrideTheProgramOnes)
{
    Globals& g = makeWithFolders();
    g.setLanguage(1, false);
    EXPECT_EQ(hello(), QStringLiteral("Hallo (user)"));

    // The translators leave with the global state.
    m_globals.reset();
    EXPECT_EQ(hello(), QStringLiteral("Hello"));
}
