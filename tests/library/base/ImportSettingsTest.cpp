// The import settings' text form: round trips, the reading order's quirks,
// list and keyword forms, booleans, and text that is not XMP.
#include "CameraTestSupport.h"

#include "library/base/ImportSettings.h"

#include <gtest/gtest.h>

namespace {

ImportSettings fullImportSettings()
{
    ImportSettings s;
    s.MoveCopy = 0;
    s.ImportPath = QStringLiteral("/media/card/DCIM");
    s.LibraryLoc = QStringLiteral("Library «one»");
    s.LibraryID = 18446744073709551615ull;
    s.LibraryUuid = QStringLiteral("{00000000-0000-0000-0000-000000000001}");
    s.Organize = 2;
    s.FolderTemplate = QStringLiteral("[Date]/[Camera]");
    s.Recurse = true;
    s.RenameOn = true;
    s.FileTemplate = QStringLiteral("[JobName]_[seq]");
    s.KeywordList = QStringLiteral("trip;day one,family");
    s.FolderFilter = QStringList{QStringLiteral("*.CR2"), QStringLiteral("IMG_1.JPG")};
    s.JobName = QStringLiteral("Grüße & <tags>");
    s.QueueType = 2;
    s.QueueName = QStringLiteral("Prints");
    s.PresetList = QStringList{QStringLiteral("Presets/Warm"), QStringLiteral("Presets/B&W")};
    s.QueueOnlyNewFiles = true;
    return s;
}

TEST(ImportSettingsTest, TheTextFormReadsBackIntoAnEqualRecord)
{
    const ImportSettings written = fullImportSettings();
    const QString text = written.toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<x:xmpmeta"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("<?xpacket"))) << "no packet wrapper";
    EXPECT_TRUE(text.contains(QStringLiteral("tqxp:MoveCopy=\"0\""))) << "compact: properties are attributes";
    ImportSettings read;
    read.fromString(text);
    EXPECT_EQ(read, written);
    EXPECT_EQ(ImportSettings(read).toString(), text);
}

TEST(ImportSettingsTest, TextThatIsNotXmpLeavesTheRecordAndLogs)
{
    for (const QString& text : {QString(), QStringLiteral("not xmp"), QStringLiteral("<x:xmpmeta")}) {
        cameratest::DebugLines log;
        ImportSettings read;
        read.fromString(text);
        EXPECT_EQ(read, ImportSettings()) << text.toStdString();
        if (!text.isEmpty()) {
            EXPECT_TRUE(log.contains(QStringLiteral("ImportSettings::fromString() XMP Error"))) << text.toStdString();
        }
    }
}

TEST(ImportSettingsTest, ReadingStopsAtTheFirstMissingOrInvalidProperty)
{
    ImportSettings written = fullImportSettings();
    QString text = written.toString();
    text.replace(QStringLiteral("tqxp:QueueType=\"2\""), QStringLiteral("tqxp:QueueType=\"7\""));
    ImportSettings read;
    read.fromString(text);
    EXPECT_EQ(read.QueueOnlyNewFiles, true);
    EXPECT_EQ(read.QueueName, QStringLiteral("Prints"));
    EXPECT_EQ(read.QueueType, 0) << "out of range: not stored";
    EXPECT_TRUE(read.JobName.isEmpty());
    EXPECT_TRUE(read.PresetList.isEmpty());

    // Without QueueOnlyNewFiles, the queue fields after it keep their values.
    text = written.toString();
    text.remove(QStringLiteral("tqxp:QueueOnlyNewFiles=\"true\""));
    ImportSettings partial;
    partial.fromString(text);
    EXPECT_EQ(partial.FolderFilter, written.FolderFilter);
    EXPECT_TRUE(partial.QueueName.isEmpty());
    EXPECT_EQ(partial.QueueType, 0);
}

TEST(ImportSettingsTest, ListsKeywordsAndBooleansTakeTheirNormalForms)
{
    ImportSettings written;
    written.FolderFilter = QStringList{QStringLiteral("a,b"), QStringLiteral("c")};
    written.KeywordList = QStringLiteral("  trip ;  day   one , , family ");
    ImportSettings read;
    read.fromString(written.toString());
    EXPECT_EQ(read.FolderFilter, (QStringList{"a", "b", "c"})) << "an entry holding \",\" comes back as two";
    EXPECT_EQ(read.KeywordList, QStringLiteral("trip;day one,family"));
    ImportSettings assigned;
    assigned = written;
    EXPECT_EQ(assigned.KeywordList, QStringLiteral("trip;day one,family"));
    EXPECT_EQ(ImportSettings(written).KeywordList, written.KeywordList) << "a copy keeps the text";

    struct Case { const char* text; bool value; };
    for (const Case& c : {Case{"true", true}, Case{"TRUE", true}, Case{"untrue", true}, Case{"yes", false},
                          Case{"", false}}) {
        QString text = ImportSettings().toString();
        text.replace(QStringLiteral("tqxp:Recurse=\"false\""), QStringLiteral("tqxp:Recurse=\"%1\"").arg(QLatin1String(c.text)));
        ImportSettings flags;
        flags.fromString(text);
        EXPECT_EQ(flags.Recurse, c.value) << c.text;
    }
}

} // namespace
