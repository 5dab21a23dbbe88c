// The settings text written and read with the option lists beside the
// toolkit's packet must be exactly what the toolkit alone writes and reads:
// seeded random settings with odd characters, and texts of other forms.
#include "SettingsTestSupport.h"

#include "options/XmpNamespaces.h"
#include "settings/SettingsText.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace settingstest;

namespace {

// Texts that XML and the toolkit treat specially, alone and mixed. The
// uncarriable ones (a zero, a lone surrogate, U+FFFE and U+FFFF) send the
// whole text the toolkit's way.
QString oddText(std::mt19937& random, bool uncarriable)
{
    static const QStringList carriable = {
        QString(), QStringLiteral("plain"), QStringLiteral("a&b"), QStringLiteral("<tag/>"),
        QStringLiteral("\"quoted\""), QStringLiteral("'apos'"), QStringLiteral("tab\there"),
        QStringLiteral("line\nbreak"), QStringLiteral("cr\rreturn"), QStringLiteral("ctrl\x01\x1f"),
        QStringLiteral("]]>"), QStringLiteral("&amp; as text"), QStringLiteral("  spaced  "),
        QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xc3\x9f"), QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac"),
        QString::fromUtf8("\xf0\x9f\x98\x80"), QString::fromUtf8("del\x7f c1\xc2\x85 ls\xe2\x80\xa8 \xef\xb7\x90"),
        QString::fromUtf8("\xf0\x9f\xbf\xbe \xf4\x8f\xbf\xbf \xef\xbf\xbd"), QStringLiteral("jopt:_textSlot=\"0\""),
        QStringLiteral("x=\"1\" /> <jlay:options "),
    };
    static const QStringList refused = {
        QString(QChar(0xD800)), QString(QChar(0xFFFE)), QString(QChar(0xFFFF)),
        QString(QChar(0)) + QStringLiteral("after zero"),
    };
    QString text;
    const int count = int(random() % 3);
    for (int k = 0; k <= count; ++k)
        text += carriable.at(int(random() % unsigned(carriable.size())));
    if (uncarriable && random() % 8 == 0)
        text += refused.at(int(random() % unsigned(refused.size())));
    return text;
}

double oddNumber(std::mt19937& random)
{
    static const double numbers[] = {0.0, -1.5, 0.1, 1e-7, 123456789.125, 1.0 / 3.0, -0.0, 65535.0};
    return numbers[random() % std::size(numbers)];
}

// Some options of each kind set to random values on one layer.
void fillOptions(OptionList& options, std::mt19937& random, bool uncarriable)
{
    const OptionTable* table = options.constTable();
    for (int slot = 0; slot < table->count(); ++slot) {
        const OptionTable::BaseNode* node = table->node(slot);
        if (!node || random() % 4 != 0)
            continue;
        switch (node->type) {
        case OptionTable::eInt:
            options.setInt(node->id, node->owner, int(random() % 2001) - 1000, false);
            break;
        case OptionTable::eDouble:
            options.setDouble(node->id, node->owner, oddNumber(random), false);
            break;
        case OptionTable::eBool:
            options.setBool(node->id, node->owner, random() % 2 == 0, false);
            break;
        case OptionTable::eString:
            options.setString(node->id, node->owner, oddText(random, uncarriable), false);
            break;
        default:
            break;
        }
    }
}

SettingsRegion* randomRegion(std::mt19937& random, int id, bool uncarriable)
{
    const double x = oddNumber(random);
    SettingsRegion* region = nullptr;
    switch (random() % 3) {
    case 0:
        region = new TestRegion(SettingsRegion::eCircular, id, id, x);
        break;
    case 1:
        region = new TestOutlineRegion(SettingsRegion::ePolygon, id, id, x);
        break;
    default:
        region = new TestCloneRegion(SettingsRegion::eCircleClone, id, id, x);
        break;
    }
    region->setName(BString(oddText(random, uncarriable)));
    region->setEnabled(random() % 2 == 0);
    return region;
}

std::unique_ptr<Settings> randomSettings(std::mt19937& random, bool uncarriable)
{
    auto settings = std::make_unique<Settings>(false);
    const int layerCount = 1 + int(random() % 4);
    for (int pos = 0; pos < layerCount; ++pos) {
        SettingsLayer* layer = newLayer(pos == 0 ? 0 : pos * 2 + int(random() % 2), pos);
        layer->name = BString(oddText(random, uncarriable));
        layer->setEnabled(random() % 3 != 0);
        if (random() % 5 == 0) {
            delete layer->options;
            layer->options = random() % 2 == 0 ? nullptr : new OptionList(pos != 0);
        } else {
            fillOptions(optionsOf(layer), random, uncarriable);
            if (random() % 2 == 0)
                optionsOf(layer).setDouble(kPluginAmountId, kPluginOwner, oddNumber(random), false);
        }
        const int regionCount = int(random() % 4);
        for (int r = 0; r < regionCount; ++r)
            layer->addRegion(randomRegion(random, r, uncarriable));
        settings->addLayer(layer);
    }
    settings->curLayer = settings->layers.lastKey();
    if (random() % 3 == 0)
        settings->delLayers.append(settings->layers.lastKey());
    return settings;
}

QString throughToolkit(const Settings& settings)
{
    XQString text;
    return SettingsText::writeThroughToolkit(settings, text) ? QString(text) : QStringLiteral("<none>");
}

void expectSameText(const QString& text, const QString& reference, const std::string& context)
{
    const auto differs = std::mismatch(text.cbegin(), text.cend(), reference.cbegin(), reference.cend());
    const int at = int(differs.first - text.cbegin());
    EXPECT_EQ(text, reference) << context << " differs at " << at << ":\n"
                               << text.mid(at - 200, 300).toStdString() << "\n---\n"
                               << reference.mid(at - 200, 300).toStdString();
}

// Both readers on one text: their results, written by the toolkit alone.
void expectSameReading(const XQString& text, const std::string& context)
{
    Settings carried(false);
    Settings reference(false);
    const bool carriedRead = SettingsText::read(carried, text);
    const bool referenceRead = SettingsText::readThroughToolkit(reference, text.toUtf8());
    EXPECT_EQ(carriedRead, referenceRead) << context;
    EXPECT_EQ(throughToolkit(carried), throughToolkit(reference)) << context;
}

class SettingsText_ : public ::testing::Test
{
protected:
    void SetUp() override { ensureEnvironment(); }
};

TEST_F(SettingsText_, WrittenAndReadAsTheToolkitDoesForRandomSettings)
{
    std::mt19937 random(20261218);
    for (int round = 0; round < 60; ++round) {
        const bool uncarriable = round % 5 == 4;
        const auto settings = randomSettings(random, uncarriable);
        const std::string context = "round " + std::to_string(round);
        XQString reference;
        ASSERT_TRUE(SettingsText::writeThroughToolkit(*settings, reference)) << context;
        XQString text;
        ASSERT_TRUE(SettingsText::write(*settings, text)) << context;
        expectSameText(text, reference, context);
        expectSameReading(text, context);

        // Without the uncarriable characters the options always travel
        // beside the packet, and the text is the same.
        OptionSlots carried;
        XQString packet;
        {
            OptionSlots::Use use(&carried);
            TXMPMeta<XQString> meta;
            registerXMP(meta);
            settings->exportXMP(meta, QStringLiteral("tqx:settings/"), QString::fromLatin1(kXmpNsTqx));
            meta.SerializeToBuffer(&packet, kXMP_OmitPacketWrapper | kXMP_UseCompactFormat);
        }
        if (uncarriable)
            continue;
        ASSERT_TRUE(carried.usable()) << context;
        ASSERT_EQ(packet.count("jopt:"), packet.count("jopt:_textSlot")) << context;
        QString expanded;
        ASSERT_TRUE(carried.expand(packet, expanded)) << context;
        expectSameText(expanded, reference, context);
    }
}

// Each thread's text keeps its own option lists: texts written and read at
// the same time on several threads are those written alone.
TEST_F(SettingsText_, ThreadsKeepTheirOwnOptionLists)
{
    std::mt19937 random(7);
    std::vector<std::unique_ptr<Settings>> settings;
    std::vector<QString> alone;
    std::vector<QString> readAlone;
    for (int k = 0; k < 4; ++k) {
        settings.push_back(randomSettings(random, false));
        XQString text;
        ASSERT_TRUE(SettingsText::writeThroughToolkit(*settings.back(), text));
        alone.push_back(text);
        Settings read(false);
        ASSERT_TRUE(SettingsText::readThroughToolkit(read, text.toUtf8()));
        readAlone.push_back(throughToolkit(read));
    }
    std::vector<int> mismatches(settings.size(), 0);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < settings.size(); ++k) {
        threads.emplace_back([&, k] {
            for (int round = 0; round < 25; ++round) {
                XQString text;
                Settings read(false);
                XQString again;
                if (!SettingsText::write(*settings[k], text) || text != alone[k] || !SettingsText::read(read, text)
                    || !SettingsText::writeThroughToolkit(read, again) || again != readAlone[k])
                    ++mismatches[k];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(settings.size(), 0));
}

// A shape that writes over one of the fields every region writes.
class RenamingRegion : public TestRegion
{
public:
    RenamingRegion() : TestRegion(SettingsRegion::eCircular, 1, 0, 2.0) {}
    bool saveXMP(TXMPMeta<XQString> meta, const QString& path, const QString& namespaceName) override
    {
        if (!TestRegion::saveXMP(meta, path, namespaceName))
            return false;
        meta.SetProperty(namespaceName.toUtf8().constData(), (path + QStringLiteral("jreg:name")).toUtf8().constData(),
                         XQString(QStringLiteral("renamed")));
        return true;
    }
};

TEST_F(SettingsText_, RegionsWritingOverTheirCommonFieldsAreWrittenAsTheToolkitDoes)
{
    Settings settings(false);
    SettingsLayer* base = newLayer(0, 0);
    base->addRegion(new RenamingRegion);
    base->addRegion(new TestRegion(SettingsRegion::eCircular, 2, 1, 3.0));
    settings.addLayer(base);
    XQString text;
    ASSERT_TRUE(SettingsText::write(settings, text));
    expectSameText(text, throughToolkit(settings), "renaming region");
    EXPECT_EQ(text.count("jreg:name="), 2);
    EXPECT_TRUE(text.contains("jreg:name=\"renamed\"")) << text.toStdString();
}

TEST_F(SettingsText_, EmptyAndPlainTexts)
{
    XQString text(QStringLiteral("kept"));
    EXPECT_FALSE(SettingsText::write(Settings(false), text));
    EXPECT_EQ(text, "kept");

    Settings base(true);
    ASSERT_TRUE(SettingsText::write(base, text));
    EXPECT_EQ(text, throughToolkit(base));
    expectSameReading(text, "base layer");
    for (const char* notSettings : {"", "<x:xmpmeta><unclosed", "plain words"})
        expectSameReading(XQString(QString::fromLatin1(notSettings)), notSettings);
}

// Texts of forms the program does not write: each reads as the toolkit
// alone reads it, whether it carries options, loses them or fails.
TEST_F(SettingsText_, OtherFormsReadAsTheToolkitReadsThem)
{
    auto settings = std::make_unique<Settings>(false);
    SettingsLayer* base = newLayer(0, 0);
    optionsOf(base).setString(QStringLiteral("bnn_profile"), 0, QStringLiteral("sea,sky"));
    optionsOf(base).setDouble(QStringLiteral("exposureval"), 0, 0.75);
    optionsOf(base).setInt(QStringLiteral("sat"), 0, 12);
    settings->addLayer(base);
    SettingsLayer* top = newLayer(3, 1);
    optionsOf(top).setDouble(QStringLiteral("exposureval"), 0, -1.5);
    top->addRegion(new TestRegion(SettingsRegion::eCircular, 4, 0, 10.5));
    settings->addLayer(top);
    XQString written;
    ASSERT_TRUE(settings->writeToString(written));
    const QString plain = written;
    ASSERT_TRUE(plain.contains("jopt:sat=\"12\"")) << plain.toStdString();
    // Our own form goes to the toolkit without its options.
    OptionSlots carried;
    const QByteArray packet = carried.collapse(plain.toUtf8());
    EXPECT_FALSE(packet.contains("jopt:sat")) << packet.toStdString();
    EXPECT_FALSE(packet.contains("jopt:exposureval")) << packet.toStdString();

    XQString expanded;
    TXMPMeta<XQString> meta;
    registerXMP(meta);
    settings->exportXMP(meta, QStringLiteral("tqx:settings/"), QString::fromLatin1(kXmpNsTqx));
    meta.SerializeToBuffer(&expanded, kXMP_OmitPacketWrapper);

    const struct
    {
        const char* name;
        QString text;
    } cases[] = {
        {"written", plain},
        {"element form", expanded},
        {"comment", QString(plain).replace("<tqx:settings>", "<!-- <jlay:options jopt:sat=\"1\"/> --><tqx:settings>")},
        {"single quotes", QString(plain).replace("jopt:sat=\"12\"", "jopt:sat='13'")},
        {"spaces round =", QString(plain).replace("jopt:sat=\"12\"", "jopt:sat = \"13\"")},
        {"raw tab", QString(plain).replace("sea,sky", "sea\tsky")},
        {"raw newline", QString(plain).replace("sea,sky", "sea\r\nsky")},
        {"raw delete", QString(plain).replace("sea,sky", "sea\x7fsky")},
        {"named references", QString(plain).replace("sea,sky", "sea&apos;&quot;&lt;&gt;&amp;sky")},
        {"written references", QString(plain).replace("sea,sky", "sea&#x9;&#xA;&#xD;sky")},
        {"decimal reference", QString(plain).replace("sea,sky", "&#115;ea,sky")},
        {"hex reference", QString(plain).replace("sea,sky", "sea&#x2C;sky")},
        {"lower-case reference", QString(plain).replace("sea,sky", "sea&#xa;sky")},
        {"bad reference", QString(plain).replace("sea,sky", "sea&#x1;sky")},
        {"unknown entity", QString(plain).replace("sea,sky", "sea&nbsp;sky")},
        {"non-character", QString(plain).replace("sea,sky", "sea&#xFFFE;sky")},
        {"duplicate attribute", QString(plain).replace("jopt:sat=\"12\"", "jopt:sat=\"12\" jopt:sat=\"14\"")},
        {"other attribute", QString(plain).replace("jopt:sat=\"12\"", "jopt:sat=\"12\" jlay:extra=\"1\"")},
        {"slot name present", QString(plain).replace("jopt:sat=\"12\"", "jopt:_textSlot=\"0\"")},
        {"options rebound", QString(plain).replace("TarvelOpt/5.0/", "Elsewhere/1.0/")},
        {"options declared twice",
         QString(plain).replace("<tqx:settings>",
                                QStringLiteral("<tqx:settings xmlns:jopt=\"%1\">").arg(QLatin1String(kXmpNsJopt)))},
        {"truncated", plain.left(plain.indexOf("jopt:sat"))},
    };
    for (const auto& form : cases)
        expectSameReading(XQString(form.text), form.name);

    // What such a form carries is read, not lost with the shortcut.
    Settings quoted(false);
    ASSERT_TRUE(SettingsText::read(quoted, XQString(cases[3].text)));
    bool ok = false;
    EXPECT_EQ(quoted.layerByID(0)->options->getInt(QStringLiteral("sat"), 0, ok), 13);
}

} // namespace
