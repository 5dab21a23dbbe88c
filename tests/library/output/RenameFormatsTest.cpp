// Rename formats: reading "rename.txt" line by line, keeping names and
// templates trimmed, writing in code-unit order as UTF-8 whatever the
// locale, one file per interface language, and the files that ship.
#include "core/state/Globals.h"
#include "library/output/RenameFormats.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <gtest/gtest.h>

#include <memory>

namespace {

class RenameFormatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = globals;
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        globals->userHome = BString(m_dir.path());
        globals->language = 0;
    }
    void TearDown() override
    {
        globals = m_saved;
        m_globals.reset();
    }

    QString languageFolder(const char* code) const { return m_dir.filePath(QStringLiteral("locale/") + code); }
    void writeFile(const char* code, const QByteArray& content)
    {
        ASSERT_TRUE(QDir().mkpath(languageFolder(code)));
        QFile file(languageFolder(code) + QStringLiteral("/rename.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readFile(const char* code) const
    {
        QFile file(languageFolder(code) + QStringLiteral("/rename.txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
    Globals* m_saved = nullptr;
    std::unique_ptr<Globals> m_globals;
};

TEST_F(RenameFormatsTest, LinesBecomeTrimmedFormats)
{
    struct Case
    {
        const char* what;
        QByteArray file;
        QMap<QString, QString> formats;
    };
    const Case cases[] = {
        {"padded name and template", "  Wedding  |||  [jobname]-[3jobseq]  \n",
         {{"Wedding", "[jobname]-[3jobseq]"}}},
        {"second separator stays in the template", "Odd|||[oname]|||[seq]\n", {{"Odd", "[oname]|||[seq]"}}},
        {"no separator, blank name, empty lines", "just text\n   |||[oname]\n\n|||\n", {}},
        {"a later line replaces an earlier one", "A|||one\nB|||two\nA|||three", {{"A", "three"}, {"B", "two"}}},
        {"carriage returns and an empty template", "Dos|||[vname]\r\nBlank|||\r\n",
         {{"Dos", "[vname]"}, {"Blank", ""}}},
        {"UTF-8 names with colons", "Hochzeit: M\xc3\xbcller|||[jobname]\n",
         {{QStringLiteral("Hochzeit: M\u00fcller"), "[jobname]"}}},
    };
    for (const Case& c : cases) {
        writeFile("en", c.file);
        RenameFormats formats;
        EXPECT_EQ(formats.formats, c.formats) << c.what;
    }
}

TEST_F(RenameFormatsTest, AddRemoveAndLookUp)
{
    RenameFormats formats;
    EXPECT_TRUE(formats.formats.isEmpty()) << "no file yet";
    formats.add(QStringLiteral(" Wedding "), QStringLiteral(" [jobname]-[3jobseq] "), false);
    formats.add(QStringLiteral("   "), QStringLiteral("[oname]"), false);
    EXPECT_EQ(formats.formats.keys(), QStringList{QStringLiteral("Wedding")});
    EXPECT_EQ(formats.format(QStringLiteral("  Wedding")), QStringLiteral("[jobname]-[3jobseq]"));
    EXPECT_TRUE(formats.format(QStringLiteral("Unknown")).isEmpty());

    formats.add(QStringLiteral("Wedding"), QStringLiteral("[date]"), false);
    EXPECT_EQ(formats.format(QStringLiteral("Wedding")), QStringLiteral("[date]"));

    // A name whose template is empty is not removed.
    formats.add(QStringLiteral("Empty"), QString(), false);
    formats.remove(QStringLiteral("Empty"), false);
    formats.remove(QStringLiteral(" Wedding "), false);
    formats.remove(QStringLiteral("Unknown"), false);
    EXPECT_EQ(formats.formats.keys(), QStringList{QStringLiteral("Empty")});
}

// Names and templates of any text come back from the file as they were
// saved: a line break, the separator or the escape character in them
// splits no line and shifts no field.
TEST_F(RenameFormatsTest, NamesAndTemplatesOfAnyTextRoundTrip)
{
    ASSERT_TRUE(QDir().mkpath(languageFolder("en")));
    const QMap<QString, QString> saved = {
        {QStringLiteral("Two\nlines"), QStringLiteral("[oname]")},
        {QStringLiteral("Carriage\rreturn"), QStringLiteral("[vname]")},
        {QStringLiteral("Bars|||inside"), QStringLiteral("[seq]")},
        {QStringLiteral("Bar|"), QStringLiteral("a|||b")},
        {QStringLiteral("100% sure %0A"), QStringLiteral("[oname] 5%25")},
        {QStringLiteral("Template breaks"), QStringLiteral("[oname]\n[seq]\r\n|||x")},
        {QStringLiteral("Plain"), QStringLiteral("[jobname]-[3jobseq]")},
    };
    {
        RenameFormats formats;
        for (auto it = saved.cbegin(); it != saved.cend(); ++it)
            formats.add(it.key(), it.value(), false);
        formats.save();
    }
    RenameFormats read;
    EXPECT_EQ(read.formats, saved);
    // Plain entries are written as they stand.
    EXPECT_TRUE(readFile("en").contains("Plain|||[jobname]-[3jobseq]\n"));
}

TEST_F(RenameFormatsTest, SavingNeedsTheLanguageFolderAndKeepsCodeUnitOrder)
{
    RenameFormats formats;
    formats.add(QStringLiteral("alpha"), QStringLiteral("[oname]"), true);
    EXPECT_EQ(readFile("en"), QByteArray("<missing>")) << "the language folder is not made";

    ASSERT_TRUE(QDir().mkpath(languageFolder("en")));
    // As under LANG=C: the locale's 8-bit encoding is not UTF-8, the file
    // still is.
    QTextCodec* locale = QTextCodec::codecForLocale();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    formats.add(QStringLiteral("\u00c9mile"), QStringLiteral("[vname]"), false);
    formats.add(QStringLiteral("Zeta"), QStringLiteral("[seq]"), false);
    formats.add(QStringLiteral("Hochzeit: M\u00fcller"), QStringLiteral("[jobname]: [3jobseq]"), false);
    formats.add(QStringLiteral("\u7d50\u5a5a\u5f0f"), QStringLiteral("[date]"), true);
    const QByteArray written = readFile("en");
    RenameFormats again;
    QTextCodec::setCodecForLocale(locale);

    EXPECT_EQ(written, QByteArray("Hochzeit: M\xc3\xbcller|||[jobname]: [3jobseq]\n"
                                  "Zeta|||[seq]\n"
                                  "alpha|||[oname]\n"
                                  "\xc3\x89mile|||[vname]\n"
                                  "\xe7\xb5\x90\xe5\xa9\x9a\xe5\xbc\x8f|||[date]\n"));
    EXPECT_EQ(again.formats, formats.formats);

    // A file that cannot be read leaves the table as it was.
    ASSERT_TRUE(QFile::remove(languageFolder("en") + QStringLiteral("/rename.txt")));
    again.load();
    EXPECT_EQ(again.formats.size(), 5);
}

TEST_F(RenameFormatsTest, EachLanguageHasItsOwnFile)
{
    writeFile("en", "Wedding|||[jobname]\n");
    writeFile("de", "Hochzeit|||[jobname]-[3jobseq]\n");
    globals->language = Globals::langIDforName(QStringLiteral("de"));
    EXPECT_EQ(RenameFormats::fileName(), languageFolder("de") + QStringLiteral("/rename.txt"));
    RenameFormats german;
    EXPECT_EQ(german.formats.keys(), QStringList{QStringLiteral("Hochzeit")});
    german.add(QStringLiteral("Neu"), QStringLiteral("[oname]"), true);
    EXPECT_EQ(readFile("en"), QByteArray("Wedding|||[jobname]\n"));

    globals->language = 0;
    RenameFormats english;
    EXPECT_EQ(english.formats.keys(), QStringList{QStringLiteral("Wedding")});
}

// The shipped files are what the program would write itself: every line a
// named template, in order, so a first save changes nothing.
TEST_F(RenameFormatsTest, ShippedFilesAreInTheWrittenForm)
{
    const QString shipped = qEnvironmentVariable("ZANDREL_SOURCE_DIR") + QStringLiteral("/resources/defaults/locale");
    for (int language = 0; language < Globals::kLanguageCount; ++language) {
        const QByteArray code = Globals::nameForLanguage(language).toLatin1();
        QFile source(shipped + QLatin1Char('/') + QLatin1String(code) + QStringLiteral("/rename.txt"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << code.constData();
        const QByteArray content = source.readAll();
        writeFile(code.constData(), content);
        globals->language = language;
        RenameFormats formats;
        EXPECT_GE(formats.formats.size(), 3) << code.constData();
        for (const QString& format : formats.formats)
            EXPECT_TRUE(format.startsWith(QLatin1Char('['))) << code.constData();
        formats.save();
        EXPECT_EQ(readFile(code.constData()), content) << code.constData();
    }
}

} // namespace
