// The grouped bulk commands on a real catalog: defaults by camera (with the
// fallbacks to "DefaultRaw.xmp" and the built-in defaults, and a group whose
// file cannot be read), reset-all files, pasted lens corrections with each
// lens's coefficients from the lens database over the fixture profiles,
// quarter turns, and commands left without groups. Every command is one undo
// step for all its groups.
#include "BulkFixture.h"

#include "commands/undo/BUndoStack.h"
#include "commands/bulk/BulkGroupCommands.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "common/TestSupport.h"
#include "core/base/XQString.h"
#include "lens/LensDB.h"
#include "options/OptionList.h"

#include <QDir>

using namespace commandstest;

namespace {

class BulkGroups : public BulkFixture
{
protected:
    void SetUp() override
    {
        BulkFixture::SetUp();
        m_globals->defaultsFolder = BString(m_dir.path() + QStringLiteral("/defaults/"));
        QDir().mkpath(m_globals->defaultsFolder.toQString());
        rawRun(m_catalog, QStringLiteral("INSERT INTO MetaData (id, parent, path, value, type, private, remove) VALUES "
                                         "(20, 16, 'Root of All Meta;EXIF;Camera Make', 'Camera Make', '', 0, 0)"));
    }
    void TearDown() override
    {
        if (globals)
            globals->lensDB = nullptr;
        BulkFixture::TearDown();
    }
    // Versions of one camera: its reader's name in the master rows, its make
    // and model in the browse rows as the import files them.
    QList<DbID> camera(int count, const QString& reader, const QString& make = QString(),
                       const QString& model = QString())
    {
        QList<DbID> versions = rowVersions(m_catalog, count);
        for (const DbID& version : qAsConst(versions)) {
            rawRun(m_catalog, QStringLiteral("UPDATE Master SET camera = '%1' WHERE id = (SELECT masterID FROM Version "
                                             "WHERE id = %2)")
                                  .arg(reader)
                                  .arg(version.row()));
            if (make.isEmpty())
                continue;
            const QString node = QStringLiteral("Root of All Meta;EXIF;Camera Make;") + make;
            rawRun(m_catalog, QStringLiteral("INSERT OR IGNORE INTO MetaData (parent, path, value, type, private, "
                                             "remove) VALUES (20, '%1', '%2', '', 0, 0);"
                                             "INSERT INTO Browse (id, childID, value, master, private, implied, remove) "
                                             "VALUES (20, %3, '%2', 0, 0, 1, 0), ((SELECT id FROM MetaData WHERE path = "
                                             "'%1'), %3, '%4', 0, 0, 0, 0)")
                                  .arg(node, make)
                                  .arg(version.row())
                                  .arg(model));
        }
        return versions;
    }
    QString historyText(const DbID& version) const
    {
        return raw(m_catalog, QStringLiteral("SELECT r.newValue FROM Version v JOIN Settings s ON s.id = v.settingID "
                                             "JOIN Revision r ON r.revision = s.currentHistory WHERE v.id = %1")
                                  .arg(version.row()))
            .toString();
    }
    BUndoStack m_stack;
};

TEST_F(BulkGroups, DefaultsOfTwoCamerasAndRenderedFilesInOneStep)
{
    const QList<DbID> canon = camera(3, QStringLiteral("CanonReader"), QStringLiteral("Canon"),
                                     QStringLiteral("Canon EOS 5D"));
    const QList<DbID> nikon = camera(2, QStringLiteral("NikonReader"), QStringLiteral("NIKON CORPORATION"),
                                     QStringLiteral("NIKON D800"));
    const QList<DbID> jpegs = camera(2, QStringLiteral("genericjpeg"));
    writeDefaults(QStringLiteral("DefaultRawCanon_Canon_EOS_5D.xmp"), 0.5);
    writeDefaults(QStringLiteral("DefaultRawNIKON_CORPORATION_NIKON_D800.xmp"), 0.75);
    writeDefaults(QStringLiteral("DefaultRendered.xmp"), -0.25);
    QList<DbID> versions = canon + nikon + jpegs;
    const QStringList before = snapshot(m_catalog);
    auto* command = new SetToDefaultsCommand(versions);
    ASSERT_EQ(command->members().size(), 3);
    ASSERT_TRUE(m_stack.push(command));
    for (const auto& group : {qMakePair(canon, QStringLiteral("0.5")), qMakePair(nikon, QStringLiteral("0.75")),
                              qMakePair(jpegs, QStringLiteral("-0.25"))}) {
        for (const DbID& version : group.first) {
            EXPECT_EQ(optionOf(version, QStringLiteral("exposureval")), group.second);
            EXPECT_EQ(optionOf(version, QStringLiteral("hasSettings")), QStringLiteral("0"));
            EXPECT_TRUE(historyText(version).startsWith(QStringLiteral("Apply default: "))) << historyText(version).toStdString();
        }
    }
    EXPECT_EQ(historyText(jpegs.first()), QStringLiteral("Apply default: DefaultRendered.xmp"));
    const QStringList after = snapshot(m_catalog);
    m_stack.undo();
    EXPECT_EQ(snapshot(m_catalog), before) << differences(before, snapshot(m_catalog));
    m_stack.redo();
    EXPECT_EQ(snapshot(m_catalog), after) << differences(after, snapshot(m_catalog));
}

TEST_F(BulkGroups, FallbacksAndAnUnreadableFile)
{
    const QList<DbID> other = camera(2, QStringLiteral("SonyReader"), QStringLiteral("SONY"), QStringLiteral("A7"));
    const QList<DbID> jpegs = camera(2, QStringLiteral("GenericTiff"));
    QList<DbID> versions = other + jpegs;
    {
        // No file at all: the built-in defaults, under their own name.
        SetToDefaultsCommand command(versions);
        ASSERT_EQ(command.members().size(), 2);
        EXPECT_EQ(historyText(other.first()), QStringLiteral("Apply default: Factory Defaults"));
        EXPECT_EQ(historyText(jpegs.first()), QStringLiteral("Apply default: Factory Defaults"));
    }
    writeDefaults(QStringLiteral("DefaultRaw.xmp"), 1.0);
    testsupport::writeFile(m_globals->defaultsFolder.toQString() + QStringLiteral("DefaultRendered.xmp"),
                           QByteArray("<x:xmpmeta"));
    const QStringList before = snapshot(m_catalog);
    auto* command = new SetToDefaultsCommand(versions);
    ASSERT_EQ(command->members().size(), 1);
    ASSERT_TRUE(m_stack.push(command));
    EXPECT_EQ(historyText(other.first()), QStringLiteral("Apply default: DefaultRaw.xmp"));
    EXPECT_EQ(optionOf(other.last(), QStringLiteral("exposureval")), QStringLiteral("1"));
    EXPECT_EQ(historyText(jpegs.first()), QStringLiteral("Apply default: Factory Defaults"));
    m_stack.undo();
    EXPECT_EQ(snapshot(m_catalog), before) << differences(before, snapshot(m_catalog));

    // Reset-all falls back from its own files to the defaults.
    writeDefaults(QStringLiteral("ResetAllSettings.xmp"), 2.0);
    QList<DbID> all = versions;
    auto* reset = new ReSetAllSettingsCommand(all);
    ASSERT_EQ(reset->members().size(), 1);
    ASSERT_TRUE(m_stack.push(reset));
    for (const DbID& version : versions) {
        EXPECT_EQ(historyText(version), QStringLiteral("Reset all adjustments"));
        EXPECT_EQ(optionOf(version, QStringLiteral("exposureval")), QStringLiteral("2"));
    }
}

TEST_F(BulkGroups, LensPasteGroupsByCameraLensAndFocalLength)
{
    const std::unique_ptr<LensDB> lenses = std::make_unique<LensDB>();
    BString folder(testsupport::fixture(QStringLiteral("lens")) + QLatin1Char('/'));
    ASSERT_EQ(lenses->LoadLensProfiles(folder), 0);
    globals->lensDB = lenses.get();
    QList<DbID> versions = rowVersions(m_catalog, 6);
    const auto own = [this](const DbID& version, const QString& make, const QString& model, const QString& lens,
                            const QString& focal) {
        const QString settingsId =
            raw(m_catalog, QStringLiteral("SELECT settingID FROM Version WHERE id = %1").arg(version.row())).toString();
        for (const auto& value : {qMakePair(QStringLiteral("profilemake"), make),
                                  qMakePair(QStringLiteral("profilemodel"), model),
                                  qMakePair(QStringLiteral("profilelens"), lens),
                                  qMakePair(QStringLiteral("warpfocal"), focal)})
            rawRun(m_catalog, QStringLiteral("INSERT OR REPLACE INTO NewSettings VALUES (%1, 0, '%2', '%3', 0)")
                                  .arg(settingsId, value.first, value.second));
    };
    own(versions.at(0), QStringLiteral("Alpha SLR"), QStringLiteral("A100"), QStringLiteral("Alpha 17-40mm f/4"),
        QStringLiteral("24"));
    own(versions.at(1), QStringLiteral("Alpha SLR"), QStringLiteral("A100"), QStringLiteral("Alpha 17-40mm f/4"),
        QStringLiteral("24"));
    own(versions.at(2), QStringLiteral("Alpha SLR"), QStringLiteral("A100"),
        QStringLiteral("Sigma 17-70mm f/2.8-4.5 DC: Macro"), QStringLiteral("24"));
    // Unknown to the database: zero coefficients.
    own(versions.at(3), QStringLiteral("Alpha SLR"), QStringLiteral("A100"), QStringLiteral("Unknown Lens"),
        QStringLiteral("24"));
    // Incomplete: no lens name; and no focal length.
    own(versions.at(4), QStringLiteral("Alpha SLR"), QStringLiteral("A100"), QString(), QStringLiteral("24"));
    own(versions.at(5), QStringLiteral("Alpha SLR"), QStringLiteral("A100"), QStringLiteral("Alpha 17-40mm f/4"),
        QStringLiteral("0"));

    const std::unique_ptr<Settings> pasted = baseChange({{QStringLiteral("exposureval"), 0.3}});
    const QStringList before = snapshot(m_catalog);
    auto* command = new PasteLensCommand(versions, pasted.get());
    EXPECT_EQ(command->members().size(), 4);
    ASSERT_TRUE(m_stack.push(command));
    Coefficients_tag expected;
    bool calibrated = false;
    ASSERT_EQ(lenses->getCoefficients(BString("Alpha SLR"), BString("A100"), BString("Alpha 17-40mm f/4"), 24.0f,
                                      expected, calibrated),
              0);
    ASSERT_NE(expected.a, 0.0f);
    const auto warp = [this](const DbID& version, const char* name) {
        return optionOf(version, QString::fromLatin1(name)).toString().toDouble();
    };
    // Stored with six significant digits.
    EXPECT_NEAR(warp(versions.at(0), "warpa"), expected.a, 1e-6);
    EXPECT_NEAR(warp(versions.at(1), "warpb"), expected.b, 1e-6);
    EXPECT_NEAR(warp(versions.at(0), "warpc"), expected.c, 1e-6);
    EXPECT_NE(warp(versions.at(2), "warpa"), warp(versions.at(0), "warpa"));
    EXPECT_EQ(warp(versions.at(3), "warpa"), 0.0);
    EXPECT_EQ(warp(versions.at(3), "warpb"), 0.0);
    for (int i : {4, 5}) {
        EXPECT_FALSE(optionOf(versions.at(i), QStringLiteral("warpa")).isValid()) << i;
        EXPECT_EQ(optionOf(versions.at(i), QStringLiteral("exposureval")), QStringLiteral("0.3"));
    }
    m_stack.undo();
    EXPECT_EQ(snapshot(m_catalog), before) << differences(before, snapshot(m_catalog));

    // A pasted coefficient stays for every group; the paste's lens wins.
    const std::unique_ptr<Settings> withWarp =
        baseChange({{QStringLiteral("warpa"), 0.125}, {QStringLiteral("profilelens"), QStringLiteral("Alpha 17-40mm f/4")}});
    QList<DbID> firstThree = versions.mid(0, 4);
    PasteLensCommand kept(firstThree, withWarp.get());
    EXPECT_EQ(kept.members().size(), 1);
    for (const DbID& version : firstThree) {
        EXPECT_EQ(optionOf(version, QStringLiteral("warpa")), QStringLiteral("0.125"));
        EXPECT_NEAR(warp(version, "warpb"), expected.b, 1e-6);
    }
}

TEST_F(BulkGroups, LensKeysKeepTheirPartsApart)
{
    QList<DbID> versions = rowVersions(m_catalog, 2);
    const QList<QStringList> parts = {{QStringLiteral("EOS 5"), QStringLiteral("0D x")},
                                      {QStringLiteral("EOS 50"), QStringLiteral("D x")}};
    for (int i = 0; i < 2; ++i) {
        const QString settingsId =
            raw(m_catalog, QStringLiteral("SELECT settingID FROM Version WHERE id = %1").arg(versions.at(i).row()))
                .toString();
        rawRun(m_catalog, QStringLiteral("INSERT INTO NewSettings VALUES (%1, 0, 'profilemake', 'Maker', 0), (%1, 0, "
                                         "'profilemodel', '%2', 0), (%1, 0, 'profilelens', '%3', 0), (%1, 0, "
                                         "'warpfocal', '35', 0)")
                              .arg(settingsId, parts.at(i).at(0), parts.at(i).at(1)));
    }
    const std::unique_ptr<Settings> pasted = baseChange({{QStringLiteral("exposureval"), 0.3}});
    PasteLensCommand command(versions, pasted.get());
    EXPECT_EQ(command.members().size(), 2);
}

TEST_F(BulkGroups, QuarterTurnsWrapAndUnrotatedVersionsStay)
{
    QList<DbID> versions = rowVersions(m_catalog, 5);
    const QList<int> turns = {3, 0, 1, 2, -1};
    for (int i = 0; i < versions.size(); ++i) {
        const QString settingsId =
            raw(m_catalog, QStringLiteral("SELECT settingID FROM Version WHERE id = %1").arg(versions.at(i).row()))
                .toString();
        rawRun(m_catalog, QStringLiteral("DELETE FROM NewSettings WHERE settingsID = %1 AND name = 'autorotate'")
                              .arg(settingsId));
        if (turns.at(i) >= 0)
            rawRun(m_catalog, QStringLiteral("INSERT INTO NewSettings VALUES (%1, 0, 'autorotate', '%2', 0)")
                                  .arg(settingsId)
                                  .arg(turns.at(i)));
    }
    const QStringList before = snapshot(m_catalog);
    auto* left = new IncrementalChangeCommand(versions, QStringLiteral("autorotate"), 1, QStringLiteral("Rotate"));
    EXPECT_EQ(left->members().size(), 4);
    ASSERT_TRUE(m_stack.push(left));
    const QStringList expectedLeft = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                      QStringLiteral("3")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(optionOf(versions.at(i), QStringLiteral("autorotate")), expectedLeft.at(i)) << i;
    EXPECT_FALSE(optionOf(versions.at(4), QStringLiteral("autorotate")).isValid());
    m_stack.undo();
    EXPECT_EQ(snapshot(m_catalog), before) << differences(before, snapshot(m_catalog));
    IncrementalChangeCommand right(versions, QStringLiteral("autorotate"), -1, QStringLiteral("Rotate"));
    EXPECT_EQ(optionOf(versions.at(1), QStringLiteral("autorotate")), QStringLiteral("3"));
    EXPECT_EQ(optionOf(versions.at(0), QStringLiteral("autorotate")), QStringLiteral("2"));
    EXPECT_EQ(historyText(versions.at(0)), QStringLiteral("Rotate"));
}

TEST_F(BulkGroups, CommandsWithoutGroupsSucceedAndChangeNothing)
{
    QList<DbID> none;
    QList<DbID> some = rowVersions(m_catalog, 1);
    const QStringList before = snapshot(m_catalog);
    PasteLensCommand noVersions(none, baseChange({{QStringLiteral("exposureval"), 1.0}}).get());
    PasteLensCommand noSettings(some, nullptr);
    IncrementalChangeCommand noOption(some, QString(), 1, QStringLiteral("Rotate"));
    SetToDefaultsCommand noNames(none);
    for (BulkGroupCommand* command :
         std::initializer_list<BulkGroupCommand*>{&noVersions, &noSettings, &noOption, &noNames}) {
        EXPECT_TRUE(command->members().isEmpty());
        EXPECT_TRUE(command->redo());
        EXPECT_TRUE(command->undo());
    }
    EXPECT_EQ(snapshot(m_catalog), before);
}

} // namespace
