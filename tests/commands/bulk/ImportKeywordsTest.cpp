// Keyword lists imported into real catalogs: the keyword tree read back
// from the metadata file with the plain SQLite C API.
#include "CatalogFixture.h"
#include "ContainerFixture.h"

#include "catalog/joined/CatalogTables.h"
#include "catalog/engine/DbManager.h"
#include "catalog/joined/MetaDataTable.h"
#include "commands/selection/Commander.h"
#include "commands/bulk/ImportKeywordsCommand.h"
#include "common/TestSupport.h"

#include <QStringList>
#include <QTextStream>

namespace {

const QString kKeywordRoot = QStringLiteral("Root of All Meta;Keywords");

class ImportKeywordsTest : public librarytest::ContainerTest
{
protected:
    // The live nodes below `base`, relative to it, in path order.
    QStringList nodesBelow(DbIndex catalog, const QString& base) const
    {
        const QString file = DbManager::instance()->spec(catalog).url.toQString() + QStringLiteral("/meta");
        const QString text =
            catalogtest::rawValue(file, QStringLiteral("select group_concat(p, '|') from (select substr(path, %1) as p "
                                                       "from MetaData where path like '%2;%' and remove = 0 "
                                                       "order by path)")
                                            .arg(base.size() + 2)
                                            .arg(base))
                .toString();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('|'));
    }
    static bool import(const QString& text, DbID parent)
    {
        QString copy = text;
        QTextStream stream(&copy, QIODevice::ReadOnly);
        return MetaDataTable::importKeywords(stream, parent);
    }
};

TEST_F(ImportKeywordsTest, NestingByTabs)
{
    struct Case {
        const char* name;
        QString text;
        QStringList nodes;
    };
    const QList<Case> cases{
        {"siblings and back up", QStringLiteral("Alpha\n\tBeta\n\tGamma\nDelta\n"),
         {"Alpha", "Alpha;Beta", "Alpha;Gamma", "Delta"}},
        {"two tabs go one level down", QStringLiteral("Alpha\n\t\tBeta\n"), {"Alpha", "Alpha;Beta"}},
        {"down twice then up", QStringLiteral("Alpha\n\tBeta\n\t\tGamma\nDelta"),
         {"Alpha", "Alpha;Beta", "Alpha;Beta;Gamma", "Delta"}},
        {"an empty line sets the depth", QStringLiteral("Alpha\n\tBeta\n\n\tGamma\n"),
         {"Alpha", "Alpha;Beta", "Alpha;Beta;Gamma"}},
        {"a semicolon makes levels", QStringLiteral("Places;Paris\n"), {"Places", "Places;Paris"}},
        {"white space runs are one keyword", QStringLiteral("  Big   Cat \nBig Cat  \n"), {"Big Cat"}},
        // Up more levels than there are below the base: stops at the base.
        {"up past the base", QStringLiteral("\t\t\tAlpha\n\t\t\tBeta\nGamma\n"), {"Alpha", "Beta", "Gamma"}},
    };
    for (const Case& c : cases) {
        const DbIndex catalog = newCatalog();
        ASSERT_TRUE(import(c.text, DbID(catalog, 0))) << c.name;
        EXPECT_EQ(nodesBelow(catalog, kKeywordRoot), c.nodes) << c.name;
        EXPECT_TRUE(nodesBelow(catalog, QStringLiteral("Root of All Meta")).contains(QStringLiteral("Keywords")))
            << c.name;
    }
}

TEST_F(ImportKeywordsTest, UnderAParentTwiceAndNothingOnTheStack)
{
    const DbIndex catalog = newCatalog();
    ASSERT_TRUE(import(QStringLiteral("Animals\n"), DbID(catalog, 0)));
    const DbID animals =
        CatalogTables::instance().metaDataTable().getIDForPath(BString(kKeywordRoot + QStringLiteral(";Animals")), catalog);
    ASSERT_TRUE(animals.isComplete());
    const int entries = Commander::instance()->count();

    const QString list = QStringLiteral("Dog\n\tPuppy\nCat\n");
    ASSERT_TRUE(import(list, animals));
    EXPECT_EQ(nodesBelow(catalog, kKeywordRoot),
              (QStringList{"Animals", "Animals;Cat", "Animals;Dog", "Animals;Dog;Puppy"}));
    QString copy = list;
    QTextStream again(&copy, QIODevice::ReadOnly);
    ImportKeywordsCommand second(again, animals);
    EXPECT_TRUE(second.record().m_pathsAdded.isEmpty()) << "the second import adds nothing";
    EXPECT_EQ(Commander::instance()->count(), entries);
    EXPECT_FALSE(second.redo());

    testsupport::LogCapture log;
    ASSERT_TRUE(import(QStringLiteral("Lost\n"), DbID(catalog, 987654)));
    EXPECT_EQ(log.count(QStringLiteral("importKeywords() - couldn't get parent keyword with ID: ")), 1);
    EXPECT_FALSE(nodesBelow(catalog, kKeywordRoot).contains(QStringLiteral("Lost")));
}

TEST_F(ImportKeywordsTest, CatalogZeroIsRefused)
{
    testsupport::LogCapture log;
    EXPECT_FALSE(import(QStringLiteral("Alpha\n"), DbID()));
    EXPECT_EQ(log.count(QStringLiteral("catalog 0 holds no keywords")), 1);
}

} // namespace
