#include "core/base/BSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <tuple>

namespace {

QStringList g_warnings;
QMutex g_warningsMutex;

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtWarningMsg)
        return;
    QMutexLocker lock(&g_warningsMutex);
    g_warnings.append(message);
}

// Collects the warnings issued while it lives.
class WarningCapture
{
public:
    WarningCapture()
    {
        g_warnings.clear();
        m_previous = qInstallMessageHandler(recordWarning);
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    QStringList warnings() const
    {
        QMutexLocker lock(&g_warningsMutex);
        return g_warnings;
    }

private:
    QtMessageHandler m_previous;
};

class BSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name = QStringLiteral("Q.batch")) const { return m_dir.filePath(name); }

    void writeFile(const QByteArray& text, const QString& name = QStringLiteral("Q.batch")) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }

    QByteArray fileText(const QString& name = QStringLiteral("Q.batch")) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Reads `key` inside `group` from the file Q.batch.
    QString readBack(const QString& group, const QString& key, bool* ok) const
    {
        BSettings settings;
        settings.setFilename(path());
        if (!group.isEmpty())
            settings.beginGroup(group);
        return settings.readEntry(key, QStringLiteral("<default>"), ok);
    }

    QTemporaryDir m_dir;
};

// A value and the form it takes after "key=" in the file: writing the value
// must give the form, reading the form must give the value back.
struct StoredForm
{
    const char* name;
    QString value;
    QByteArray form;
};

const StoredForm kStoredForms[] = {
    {"plain", QStringLiteral("A"), "A"},
    {"backslash doubled", QStringLiteral("a\\b"), "a\\\\b"},
    {"trailing backslash", QStringLiteral("end\\"), "end\\\\"},
    {"newline escaped", QStringLiteral("one\ntwo"), "one\\ntwo"},
    {"lone newline", QStringLiteral("\n"), "\\n"},
    {"null value", QString(), "\\0"},
    {"empty value", QStringLiteral(""), ""},
    {"specials left alone", QStringLiteral("a=b #[c] "), "a=b #[c] "},
    {"leading space kept", QStringLiteral(" b"), " b"},
    {"utf-8", QString::fromUtf8("Grüße €"), "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"},
};

TEST_F(BSettingsTest, ValuesAreWrittenInTheirEscapedForm)
{
    for (const StoredForm& c : kStoredForms) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        {
            BSettings settings;
            settings.setFilename(path());
            settings.beginGroup(QStringLiteral("g"));
            ASSERT_TRUE(settings.writeEntry(QStringLiteral("k"), c.value));
        }
        EXPECT_EQ(fileText(), QByteArray("[g]\nk=") + c.form + "\n\n");
    }
}

TEST_F(BSettingsTest, EscapedFormsAreReadBackAsTheValue)
{
    for (const StoredForm& c : kStoredForms) {
        SCOPED_TRACE(c.name);
        writeFile(QByteArray("[g]\nk=") + c.form + "\n");
        bool ok = false;
        const QString value = readBack(QStringLiteral("g"), QStringLiteral("k"), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(value.isNull(), c.value.isNull());
    }
}

TEST_F(BSettingsTest, ReadingRulesOfTheDialect)
{
    struct Case
    {
        const char* name;
        QByteArray file;
        QString group; // empty: no group opened, so the section is General
        QString key;
        bool found;
        QString value;
    };
    const Case cases[] = {
        {"key lines before any section are ignored", "k=early\n[g]\nother=1\n", "g", "k", false, {}},
        {"key trimmed, value kept as is", "[g]\n  a = b\n", "g", "a", true, " b"},
        {"only the first = splits", "[g]\nk=a=b\n", "g", "k", true, "a=b"},
        {"backslash before = gives =", "[g]\nk=a\\=b\n", "g", "k", true, "a=b"},
        {"null escape restarts the value", "[g]\nk=ab\\0cd\n", "g", "k", true, "cd"},
        {"continued value", "[g]\nk=abc\\\ndef\nz=1\n", "g", "k", true, "abc\ndef"},
        {"continued line is raw, even a section line", "[g]\nk=a\\\n[h]\n", "g", "k", true, "a\n[h]"},
        {"backslash at end of file", "[g]\nk=abc\\", "g", "k", true, "abc"},
        {"CRLF line ends", "[g]\r\nk=v\r\n", "g", "k", true, "v"},
        {"comment skipped", "[g]\n#k=v\n", "g", "#k", false, {}},
        {"line without = skipped", "[g]\nk\n", "g", "k", false, {}},
        {"section without closing bracket", "[g\nk=v\n", "g", "k", true, "v"},
        {"only one closing bracket removed", "[a]]\nk=v\n", "a]", "k", true, "v"},
        {"space before [ makes a key line", "[g]\n [x=1\n", "g", "[x", true, "1"},
        {"later duplicate wins", "[g]\nk=1\nk=2\n", "g", "k", true, "2"},
        {"reopened section gathers keys", "[g]\na=1\n[h]\nb=2\n[g]\nc=3\n", "g", "a", true, "1"},
        {"keys without group are in General", "[General]\nhotkey=F5\n", "", "hotkey", true, "F5"},
        {"key with a slash inside a section", "[output0]\nsub/part=7\n", "output0", "sub/part", true, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.file);
        bool ok = !c.found;
        const QString value = readBack(c.group, c.key, &ok);
        EXPECT_EQ(ok, c.found);
        EXPECT_EQ(value, c.found ? c.value : QStringLiteral("<default>"));
    }
}

TEST_F(BSettingsTest, KeysResolveToSectionAndKey)
{
    {
        BSettings settings;
        settings.setFilename(path());
        EXPECT_EQ(settings.group(), QStringLiteral("/Q.batch"));
        settings.writeEntry(QStringLiteral("hotkey"), QStringLiteral("F5"));

        settings.beginGroup(QStringLiteral("output0"));
        EXPECT_EQ(settings.group(), QStringLiteral("/Q.batch/output0"));
        settings.writeEntry(QStringLiteral("fileformat"), QStringLiteral("jpg"));
        settings.writeEntry(QStringLiteral("sub/part"), QStringLiteral("x"));
        settings.endGroup();

        settings.beginGroup(QStringLiteral("g1/g2")); // two levels at once
        settings.writeEntry(QStringLiteral("k"), QStringLiteral("deep"));
        settings.endGroup();

        settings.beginGroup(QStringLiteral("g1"));
        settings.beginGroup(QStringLiteral("g1"));
        settings.writeEntry(QStringLiteral("k"), QStringLiteral("repeated"));
        settings.endGroup();
        settings.endGroup();
        // More ends than begins: the object stays on its file.
        settings.endGroup();
        EXPECT_EQ(settings.group(), QStringLiteral("/Q.batch"));
        settings.writeEntry(QStringLiteral("after"), 1);
    }
    EXPECT_EQ(fileText(), QByteArray("[General]\nafter=1\nhotkey=F5\n\n"
                                     "[g1]\ng2/k=deep\nk=repeated\n\n"
                                     "[output0]\nfileformat=jpg\nsub/part=x\n\n"));
}

TEST_F(BSettingsTest, InvalidKeysAreRefused)
{
    BSettings settings;
    settings.setFilename(path());
    settings.beginGroup(QStringLiteral("g"));
    const QString invalid[] = {QStringLiteral("a=b"), QStringLiteral("a\nb"), QStringLiteral("a\rb")};
    for (const QString& key : invalid) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(settings.writeEntry(key, QStringLiteral("v")));
        EXPECT_FALSE(settings.writeEntry(key, true));
        EXPECT_FALSE(settings.writeEntry(key, 3));
        EXPECT_FALSE(settings.writeEntry(key, 1.5));
        bool ok = true;
        EXPECT_EQ(settings.readEntry(key, QStringLiteral("def"), &ok), QStringLiteral("def"));
        EXPECT_FALSE(ok);
        ok = true;
        EXPECT_EQ(settings.readNumEntry(key, 9, &ok), 9);
        EXPECT_FALSE(ok);
    }
    settings.endGroup();
    // A key that names only the file has no section to live in.
    EXPECT_FALSE(settings.writeEntry(QString(), QStringLiteral("v")));
    EXPECT_TRUE(settings.sync());
    EXPECT_FALSE(QFile::exists(path()));
}

// Every key form a file can hold reads the same after another object has
// rewritten the file, and keeps the keys after it in their section.
TEST_F(BSettingsTest, EveryKeyFormReadsTheSameAfterARewrite)
{
    const struct
    {
        const char* what;
        QByteArray line;
        QString key;
    } cases[] = {
        {"plain", "k=v", QStringLiteral("k")},
        {"white space around the key", "  k  =v", QStringLiteral("k")},
        {"hash after white space", " #k=v", QStringLiteral("#k")},
        {"bracketed after white space", " [k]=v", QStringLiteral("[k]")},
        {"open bracket after white space", "\t[k=v", QStringLiteral("[k")},
        {"slash inside", "a/#b=v", QStringLiteral("a/#b")},
        {"inner white space", "a b=v", QStringLiteral("a b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("[g]\n" + c.line + "\nzz=after\n[h]\nx=1\n");
        bool ok = false;
        EXPECT_EQ(readBack(QStringLiteral("g"), c.key, &ok), QStringLiteral("v"));
        EXPECT_TRUE(ok);
        {
            BSettings settings;
            settings.setFilename(path());
            settings.beginGroup(QStringLiteral("h"));
            ASSERT_TRUE(settings.writeEntry(QStringLiteral("y"), QStringLiteral("2")));
        }
        for (const auto& [group, key, value] :
             {std::make_tuple("g", c.key, "v"), std::make_tuple("g", QStringLiteral("zz"), "after"),
              std::make_tuple("h", QStringLiteral("x"), "1"), std::make_tuple("h", QStringLiteral("y"), "2")}) {
            ok = false;
            EXPECT_EQ(readBack(QString::fromLatin1(group), key, &ok), QString::fromLatin1(value))
                << group << "/" << key.toStdString() << " in\n" << fileText().toStdString();
            EXPECT_TRUE(ok);
        }
    }
}

// Keys that would read back as a comment, a section or another key are not
// written.
TEST_F(BSettingsTest, KeysThatWouldNotReadBackAreRefused)
{
    const QString refused[] = {QStringLiteral("#k"), QStringLiteral("[k]"), QStringLiteral("[k"),
                               QStringLiteral(" k"), QStringLiteral("k "), QStringLiteral("\tk"),
                               QStringLiteral("sub/k ")};
    for (const QString& key : refused) {
        SCOPED_TRACE(key.toStdString());
        WarningCapture capture;
        {
            BSettings settings;
            settings.setFilename(path());
            settings.beginGroup(QStringLiteral("g"));
            EXPECT_FALSE(settings.writeEntry(key, QStringLiteral("x")));
            EXPECT_FALSE(settings.writeEntry(key, 4));
            EXPECT_TRUE(settings.writeEntry(QStringLiteral("zz"), QStringLiteral("after")));
        }
        ASSERT_EQ(capture.warnings().size(), 2);
        EXPECT_TRUE(capture.warnings().first().startsWith(QStringLiteral("BSettings::writeEntry:")));
        EXPECT_EQ(fileText(), QByteArray("[g]\nzz=after\n\n"));
        QFile::remove(path());
    }
}

TEST_F(BSettingsTest, TypedReadsConvertOrFallBackToTheDefault)
{
    writeFile("[g]\nupper=TRUE\none=1\nzero=0\nmixed=False\nyes=yes\nempty=\n"
              "n=42\nneg=-7\nspaces=  \nsuffix=12abc\nhuge=99999999999\n"
              "d=2.5\nword=x\n");
    BSettings settings;
    settings.setFilename(path());
    settings.beginGroup(QStringLiteral("g"));
    WarningCapture capture;

    struct Case
    {
        QString key;
        std::function<double(bool*)> read;
        double expected;
        bool ok;
        bool warns;
    };
    auto boolRead = [&](const QString& key, bool def) {
        return [&settings, key, def](bool* ok) { return double(settings.readBoolEntry(key, def, ok)); };
    };
    auto numRead = [&](const QString& key, int def) {
        return [&settings, key, def](bool* ok) { return double(settings.readNumEntry(key, def, ok)); };
    };
    auto doubleRead = [&](const QString& key, double def) {
        return [&settings, key, def](bool* ok) { return settings.readDoubleEntry(key, def, ok); };
    };
    const Case cases[] = {
        {"upper", boolRead("upper", false), 1, true, false},
        {"one", boolRead("one", false), 1, true, false},
        {"zero", boolRead("zero", true), 0, true, false},
        {"mixed", boolRead("mixed", true), 0, true, false},
        {"yes", boolRead("yes", false), 0, false, true},
        {"empty", boolRead("empty", true), 1, false, false},
        {"missing bool", boolRead("missing", true), 1, false, false},
        {"n", numRead("n", 5), 42, true, false},
        {"neg", numRead("neg", 5), -7, true, false},
        {"spaces", numRead("spaces", 5), 5, true, false},
        {"suffix", numRead("suffix", 5), 5, false, true},
        {"huge", numRead("huge", 5), 5, false, true},
        {"missing num", numRead("missing", 5), 5, false, false},
        {"d", doubleRead("d", 1.0), 2.5, true, false},
        {"word", doubleRead("word", 1.0), 1.0, false, true},
        {"empty double", doubleRead("empty", 1.0), 1.0, false, false},
        {"missing double", doubleRead("missing", 0.123456789), 0.123457, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const int warningsBefore = capture.warnings().size();
        bool ok = !c.ok;
        EXPECT_EQ(c.read(&ok), c.expected);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(capture.warnings().size() - warningsBefore, c.warns ? 1 : 0);
    }
    EXPECT_TRUE(capture.warnings().contains(
        QStringLiteral("BSettings::readBoolEntry: 'yes' is not 'true' or 'false'")));
    EXPECT_TRUE(capture.warnings().contains(QStringLiteral("BSettings::readNumEntry: '12abc' is not a number")));
    EXPECT_TRUE(capture.warnings().contains(QStringLiteral("BSettings::readDoubleEntry: 'x' is not a number")));
}

TEST_F(BSettingsTest, TypedWritesStoreTheirTextForm)
{
    {
        BSettings settings;
        settings.setFilename(path());
        settings.beginGroup(QStringLiteral("g"));
        EXPECT_TRUE(settings.writeEntry(QStringLiteral("b"), false));
        EXPECT_TRUE(settings.writeEntry(QStringLiteral("i"), -3));
        EXPECT_TRUE(settings.writeEntry(QStringLiteral("d"), 0.1234567));
        EXPECT_TRUE(settings.writeEntry(QStringLiteral("big"), 1234567.0));
        EXPECT_TRUE(settings.writeEntry(QStringLiteral("c"), "abc"));
    }
    EXPECT_EQ(fileText(), QByteArray("[g]\nb=false\nbig=1.23457e+06\nc=abc\nd=0.123457\ni=-3\n\n"));
}

TEST_F(BSettingsTest, WritingMergesWithTheFileAndReplacesItWhole)
{
    writeFile("# a comment\n[batch]\nname=A\ndstdir=/old\n\n[other]\nx=1\n");
    {
        BSettings settings;
        settings.setFilename(path());
        settings.beginGroup(QStringLiteral("batch"));
        EXPECT_TRUE(settings.writeEntry(QStringLiteral("dstdir"), QStringLiteral("/tmp")));
        EXPECT_TRUE(settings.writeEntry(QStringLiteral("srcdirrecursive"), true));
        EXPECT_EQ(settings.readEntry(QStringLiteral("name")), QStringLiteral("A"));
        EXPECT_TRUE(settings.sync());
        EXPECT_EQ(fileText(), QByteArray("[batch]\ndstdir=/tmp\nname=A\nsrcdirrecursive=true\n\n[other]\nx=1\n\n"));
        // Written once; nothing pending any more, so a later change of the
        // file by someone else survives this object.
        writeFile("[other]\nx=2\n");
    }
    EXPECT_EQ(fileText(), QByteArray("[other]\nx=2\n"));
    // No temporary file is left beside the target.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Q.batch")});
}

TEST_F(BSettingsTest, ReadingAloneNeverRewritesTheFile)
{
    writeFile("[g]\nk=v\n");
    BSettings settings;
    settings.setFilename(path());
    settings.beginGroup(QStringLiteral("g"));
    EXPECT_EQ(settings.readEntry(QStringLiteral("k")), QStringLiteral("v"));
    writeFile("changed elsewhere");
    EXPECT_TRUE(settings.sync());
    EXPECT_EQ(fileText(), QByteArray("changed elsewhere"));
}

TEST_F(BSettingsTest, FailedSyncKeepsTheChangesAndRetries)
{
    // A folder that cannot exist: its parent is a plain file.
    writeFile("not a folder", QStringLiteral("blocker"));
    const QString target = path(QStringLiteral("blocker")) + QStringLiteral("/Q.batch");
    BSettings settings;
    settings.setFilename(target);
    settings.beginGroup(QStringLiteral("g"));
    EXPECT_TRUE(settings.writeEntry(QStringLiteral("k"), QStringLiteral("v")));
    {
        WarningCapture capture;
        EXPECT_FALSE(settings.sync());
        ASSERT_EQ(capture.warnings().size(), 1);
        EXPECT_TRUE(capture.warnings().first().startsWith(QStringLiteral("BSettings::sync: cannot write ")));
        EXPECT_TRUE(capture.warnings().first().contains(target));
        // Still pending: asking again fails again instead of claiming success.
        EXPECT_FALSE(settings.sync());
    }
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("blocker"))));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("blocker")));
    EXPECT_TRUE(settings.sync());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[g]\nk=v\n\n"));
}

TEST_F(BSettingsTest, EndWithoutBeginLeavesTheObjectUsable)
{
    {
        BSettings settings;
        settings.endGroup();
        settings.setFilename(path());
        EXPECT_TRUE(settings.writeEntry(QStringLiteral("k"), 1));
    }
    EXPECT_EQ(fileText(), QByteArray("[General]\nk=1\n\n"));
}

TEST_F(BSettingsTest, UnboundObjectWritesNoFile)
{
    WarningCapture capture;
    BSettings settings;
    settings.setFilename(m_dir.path() + QStringLiteral("/"));
    EXPECT_EQ(capture.warnings().size(), 1);
    EXPECT_TRUE(settings.writeEntry(QStringLiteral("a/b"), QStringLiteral("v")));
    EXPECT_EQ(settings.readEntry(QStringLiteral("a/b")), QStringLiteral("v"));
    EXPECT_FALSE(settings.sync());
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
