#include "../ScribeTestObjects.h"

#include "core/base/XMPToolkit.h"
#include "core/base/XQString.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "core/scribe/CXMPVurivodiDiziru.h"
#include "core/scribe/XMPHelper.h"

#include "common/HostileXml.h"
#include "common/XmlCanonical.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

using PropertyScribeMeta = TXMPMeta<XQString>;

void fill(ScribeSample& sample)
{
    sample.setObjectName(QStringLiteral("sample"));
    sample.title = QStringLiteral("Grüße <&> \"quoted\"");
    sample.flag = true;
    sample.count = -42;
    sample.big = 18446744073709551615ull;
    sample.ratio = 0.1 + 0.2; // needs all 17 digits to read back exactly
    sample.color = QColor(0x12, 0xab, 0xef);
    sample.key = QKeySequence(QStringLiteral("Ctrl+Shift+K"));
    sample.mode = ScribeSample::kFade;
    sample.tags = QStringList{QStringLiteral("one"), QStringLiteral("zwei"), QStringLiteral("three")};
    sample.transient = QStringLiteral("not stored");
}

void expectSame(const ScribeSample& read, const ScribeSample& written)
{
    EXPECT_EQ(read.title, written.title);
    EXPECT_EQ(read.flag, written.flag);
    EXPECT_EQ(read.count, written.count);
    EXPECT_EQ(read.big, written.big);
    EXPECT_EQ(read.ratio, written.ratio);
    EXPECT_EQ(read.color, written.color);
    EXPECT_EQ(read.key, written.key);
    EXPECT_EQ(read.mode, written.mode);
    EXPECT_EQ(read.tags, written.tags);
}

// A document as another program might send it, with the sample's element.
QByteArray document(const QByteArray& body, const QByteArray& version = "1",
                    const QByteArray& doctype = "<!DOCTYPE VurivodiDiziru>")
{
    return doctype + "<VurivodiDiziru xmlns=\"http://ns.zandrel.org//VurivodiDiziru/\" version=\"" + version + "\">"
        + body + "</VurivodiDiziru>";
}

TEST(PropertyScribeTest, XmlDocumentFormat)
{
    ScribeSample sample;
    fill(sample);
    CXMLVurivodiDiziru scribe;
    ASSERT_TRUE(scribe.exportXML(&sample));
    const QString text = QString::fromUtf8(scribe.toByteArray(1));
    EXPECT_TRUE(text.startsWith(QStringLiteral("<!DOCTYPE VurivodiDiziru>"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("<VurivodiDiziru xmlns=\"http://ns.zandrel.org//VurivodiDiziru/\" version=\"1\">")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("<ScribeSample ")));
    EXPECT_TRUE(text.contains(QStringLiteral("mode=\"kFade\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("color=\"#12abef\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("flag=\"true\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("ratio=\"0.30000000000000004\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("<StringList name=\"tags\">\n   <li>one</li>")));
    EXPECT_FALSE(text.contains(QStringLiteral("objectName")));
    EXPECT_FALSE(text.contains(QStringLiteral("transient")));

    ScribeSample empty;
    CXMLVurivodiDiziru emptyScribe;
    ASSERT_TRUE(emptyScribe.exportXML(&empty));
    EXPECT_FALSE(emptyScribe.toByteArray(1).contains("StringList")) << "an empty list writes no element";
}

TEST(PropertyScribeTest, XmlRoundTripsThroughBytesAndFiles)
{
    ScribeSample sample;
    fill(sample);
    CXMLVurivodiDiziru writer;
    ASSERT_TRUE(writer.exportXML(&sample));

    CXMLVurivodiDiziru fromBytes;
    ASSERT_TRUE(fromBytes.fromByteArray(writer.toByteArray(4)));
    ScribeSample bytesRead;
    bytesRead.tags = QStringList{QStringLiteral("old")};
    ASSERT_TRUE(fromBytes.importXML(&bytesRead));
    expectSame(bytesRead, sample);
    EXPECT_TRUE(bytesRead.objectName().isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.xml"));
    ASSERT_TRUE(writer.saveDocument(path));
    CXMLVurivodiDiziru fromFile;
    ASSERT_TRUE(fromFile.loadDocument(path));
    ScribeSample fileRead;
    ASSERT_TRUE(fromFile.importXML(&fileRead));
    expectSame(fileRead, sample);

    QFile device(path);
    CXMLVurivodiDiziru fromDevice;
    ASSERT_TRUE(fromDevice.loadDocument(&device));
    EXPECT_FALSE(device.isOpen());
}

TEST(PropertyScribeTest, XmlReadingRules)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        bool result;
        QString title;
        QStringList tags;
    };
    const QString untouched = QStringLiteral("untouched");
    const QStringList before{QStringLiteral("before")};
    const Case cases[] = {
        {"empty attribute sets the empty text", document("<ScribeSample title=\"\"/>"), true, QString(""), {}},
        {"absent attribute keeps the value", document("<ScribeSample count=\"3\"/>"), true, untouched, {}},
        {"one-item list read from its element",
         document("<ScribeSample><StringList name=\"tags\"><li>only</li></StringList></ScribeSample>"), true,
         untouched, {QStringLiteral("only")}},
        {"empty item dropped",
         document("<ScribeSample><StringList name=\"tags\"><li>a</li><li></li><li>b</li></StringList></ScribeSample>"),
         true, untouched, {QStringLiteral("a"), QStringLiteral("b")}},
        {"integer that is none fails, the rest is read", document("<ScribeSample count=\"12abc\" title=\"t\"/>"), false,
         QStringLiteral("t"), {}},
        {"version 2", document("<ScribeSample title=\"x\"/>", "2"), false, untouched, before},
        {"no document type", document("<ScribeSample title=\"x\"/>", "1", ""), false, untouched, before},
        {"first element of another class", document("<ScribeOther label=\"x\"/><ScribeSample title=\"x\"/>"), false,
         untouched, before},
    };
    for (const Case& c : cases) {
        CXMLVurivodiDiziru scribe;
        ASSERT_TRUE(scribe.fromByteArray(c.bytes)) << c.what;
        ScribeSample sample;
        sample.title = untouched;
        sample.tags = before;
        EXPECT_EQ(scribe.importXML(&sample), c.result) << c.what;
        EXPECT_EQ(sample.title, c.title) << c.what;
        EXPECT_EQ(sample.tags, c.tags) << c.what;
    }

    CXMLVurivodiDiziru malformed;
    EXPECT_FALSE(malformed.fromByteArray("<VurivodiDiziru><unclosed></VurivodiDiziru>"));
    EXPECT_FALSE(malformed.loadDocument(QStringLiteral("/nonexistent/file.xml")));
    EXPECT_FALSE(malformed.loadDocument(static_cast<QIODevice*>(nullptr)));
}

TEST(PropertyScribeTest, XmlUnsupportedTypesFailButTheRestIsWritten)
{
    ScribeWithPoint object;
    object.title = QStringLiteral("kept");
    object.where = QPointF(1, 2);
    CXMLVurivodiDiziru scribe;
    EXPECT_FALSE(scribe.exportXML(&object));
    const QByteArray bytes = scribe.toByteArray(1);
    EXPECT_TRUE(bytes.contains("title=\"kept\""));
    EXPECT_FALSE(bytes.contains("where"));
}

TEST(PropertyScribeTest, XmlListsSkipOtherClassesAndStopAtAFailure)
{
    ScribeSample first;
    first.title = QStringLiteral("first");
    ScribeOther other;
    ScribeSample third;
    third.title = QStringLiteral("third");
    CXMLVurivodiDiziru writer;
    ASSERT_TRUE(writer.exportXML(QList<QObject*>{&first, &other, &third}));

    CXMLVurivodiDiziru reader;
    ASSERT_TRUE(reader.fromByteArray(writer.toByteArray(2)));
    QList<QObject*> objects;
    ASSERT_TRUE(reader.importXML(objects, [] { return static_cast<QObject*>(new ScribeSample); }));
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(static_cast<ScribeSample*>(objects[0])->title, QStringLiteral("first"));
    EXPECT_EQ(static_cast<ScribeSample*>(objects[1])->title, QStringLiteral("third"));
    qDeleteAll(objects);

    CXMLVurivodiDiziru failing;
    ASSERT_TRUE(failing.fromByteArray(document(
        "<ScribeSample title=\"a\"/><ScribeSample count=\"x\"/><ScribeSample title=\"never\"/>")));
    objects.clear();
    EXPECT_FALSE(failing.importXML(objects, [] { return static_cast<QObject*>(new ScribeSample); }));
    ASSERT_EQ(objects.size(), 1) << "objects read before the failure stay the caller's";
    qDeleteAll(objects);

    ScribeWithPoint bad;
    CXMLVurivodiDiziru stopped;
    EXPECT_FALSE(stopped.exportXML(QList<QObject*>{&first, &bad, &third}));
    EXPECT_FALSE(stopped.toByteArray(1).contains("third"));
}

// The controllers' files are written straight from the objects: the text is
// the DOM export's, attribute for attribute, so the DOM reader reads it as it
// read every file written before.
TEST(PropertyScribeTest, TheDirectWriterWritesTheDocumentOfTheDomExport)
{
    ScribeSample sample;
    fill(sample);
    ScribeSample awkward;
    awkward.title = QStringLiteral("  line\nnext\ttab\rreturn ]]> 'single' ");
    awkward.tags = QStringList{QString(), QStringLiteral("   "), QStringLiteral(" a&b<c>]]>d "), QStringLiteral("日本")};
    ScribeSample empty;
    CKeyword root(QString(), nullptr, true);
    auto* places = new CKeyword(QStringLiteral("Places & <Towns>"), &root);
    root.addChild(places, -1);
    places->addChild(new CKeyword(QStringLiteral("Paris; Île"), places), -1);
    places->setHotkey(QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    ScribeWithPoint failing;
    failing.title = QStringLiteral("kept");
    const struct {
        const char* name;
        QList<const QObject*> objects;
        bool written;
    } cases[] = {
        {"every text-form type", {&sample}, true},
        {"markup, white space and lists with empty items", {&awkward}, true},
        {"no values", {&empty}, true},
        {"no objects", {}, true},
        {"a keyword tree", {&root}, true},
        {"several objects", {&sample, &root, &empty}, true},
        {"a type without a text form", {&failing}, false},
        {"a failure stops the list", {&sample, &failing, &root}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXMLVurivodiDiziru dom;
        QList<QObject*> mutableObjects;
        for (const QObject* object : c.objects)
            mutableObjects.append(const_cast<QObject*>(object));
        const bool exported = c.objects.size() == 1 ? dom.exportXML(c.objects.first()) : dom.exportXML(mutableObjects);
        QByteArray direct;
        EXPECT_EQ(CXMLVurivodiDiziru::documentText(c.objects, &direct), c.written);
        EXPECT_EQ(exported, c.written);
        if (!c.written)
            continue;
        EXPECT_EQ(xmlcanonical::text(direct), xmlcanonical::text(dom.toByteArray(4)));
        EXPECT_NE(xmlcanonical::text(direct), QStringLiteral("unparsed"));
        // Line for line as the DOM writes its indentation.
        EXPECT_EQ(direct.count('\n'), dom.toByteArray(4).count('\n'));
        EXPECT_TRUE(direct.startsWith("<!DOCTYPE VurivodiDiziru>\n<VurivodiDiziru ")) << direct.left(80).constData();
    }

    // Read back by the DOM reader, from a file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("direct.xml"));
    QByteArray text;
    ASSERT_TRUE(CXMLVurivodiDiziru::documentText({&sample}, &text));
    ASSERT_TRUE(CXMLVurivodiDiziru::saveText(path, text));
    CXMLVurivodiDiziru reader;
    ASSERT_TRUE(reader.loadDocument(path));
    ScribeSample read;
    ASSERT_TRUE(reader.importXML(&read));
    expectSame(read, sample);
    ASSERT_TRUE(CXMLVurivodiDiziru::documentText({&awkward}, &text));
    CXMLVurivodiDiziru awkwardReader;
    ASSERT_TRUE(awkwardReader.fromByteArray(text));
    ScribeSample awkwardRead;
    ASSERT_TRUE(awkwardReader.importXML(&awkwardRead));
    EXPECT_EQ(awkwardRead.title, awkward.title);
    // As the DOM reader has always read them: empty and blank items go.
    EXPECT_EQ(awkwardRead.tags, (QStringList{QStringLiteral(" a&b<c>]]>d "), QStringLiteral("日本")}));
    EXPECT_FALSE(CXMLVurivodiDiziru::saveText(dir.filePath(QStringLiteral("missing/direct.xml")), text));
}

TEST(PropertyScribeTest, KeywordTreesNestAndDeepDropsAreRefused)
{
    CKeyword root(QString(), nullptr, true);
    auto* animals = new CKeyword(QStringLiteral("Animals"), &root);
    root.addChild(animals, -1);
    auto* dogs = new CKeyword(QStringLiteral("Dogs"), animals);
    animals->addChild(dogs, -1);
    dogs->addChild(new CKeyword(QStringLiteral("Terrier"), dogs), -1);
    animals->addChild(new CKeyword(QStringLiteral("Cats"), animals), -1);
    dogs->setHotkey(QKeySequence(QStringLiteral("Alt+D")));

    CXMLVurivodiDiziru writer;
    ASSERT_TRUE(writer.exportXML(&root));
    CXMLVurivodiDiziru reader;
    ASSERT_TRUE(reader.fromByteArray(writer.toByteArray(4)));
    CKeyword read;
    ASSERT_TRUE(reader.importXML(&read));
    EXPECT_TRUE(read.isPrivate());
    ASSERT_EQ(read.childCount(), 1);
    const CKeyword* readAnimals = read.child(0);
    ASSERT_EQ(readAnimals->childCount(), 2);
    EXPECT_EQ(readAnimals->child(0)->name(), QStringLiteral("Dogs"));
    EXPECT_EQ(readAnimals->child(1)->name(), QStringLiteral("Cats"));
    EXPECT_EQ(readAnimals->child(0)->hotkey(), QKeySequence(QStringLiteral("Alt+D")));
    EXPECT_EQ(readAnimals->child(0)->child(0)->path(), QStringLiteral(";Animals;Dogs;Terrier"));
    EXPECT_EQ(readAnimals->child(0)->child(0)->internalPath(), QStringLiteral(";Animals;Dogs;Terrier"));

    // A node class without a child factory cannot be rebuilt.
    CXMLVurivodiDiziru nodes;
    ASSERT_TRUE(nodes.fromByteArray(document("<ScribeNode label=\"n\"><ScribeNode label=\"c\"/></ScribeNode>")));
    ScribeNode node;
    EXPECT_FALSE(nodes.importXML(&node));

    auto nested = [](int levels) {
        QByteArray body;
        for (int i = 0; i < levels; ++i)
            body += "<CKeyword name=\"k\">";
        for (int i = 0; i < levels; ++i)
            body += "</CKeyword>";
        return document(body);
    };
    CXMLVurivodiDiziru shallow;
    ASSERT_TRUE(shallow.fromByteArray(nested(CXMLVurivodiDiziru::kMaxImportDepth)));
    CKeyword shallowRoot;
    EXPECT_TRUE(shallow.importXML(&shallowRoot));
    CXMLVurivodiDiziru deep;
    ASSERT_TRUE(deep.fromByteArray(nested(CXMLVurivodiDiziru::kMaxImportDepth + 1)));
    CKeyword deepRoot;
    EXPECT_FALSE(deep.importXML(&deepRoot));
}

// Every way a document comes in (a file, a device, dropped bytes) refuses
// what would exhaust the stack, the time or the memory of the program, in a
// child process that measures what the refusal took.
TEST(PropertyScribeTest, HostileDocumentsAreRefusedWithinBounds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int made = 0;
    for (const hostilexml::Document& hostile : hostilexml::documents()) {
        SCOPED_TRACE(hostile.name);
        const QString path = dir.filePath(QStringLiteral("hostile%1.xml").arg(++made));
        ASSERT_TRUE(hostilexml::make(hostile.kind, path));
        const QByteArray bytes = hostile.inMemory ? hostilexml::bytes(hostile.kind) : QByteArray();
        const struct
        {
            const char* form;
            bool applies;
            std::function<bool()> read;
        } forms[] = {
            {"file", true, [&path] { return CXMLVurivodiDiziru().loadDocument(path); }},
            // Opening a FIFO as a device waits for a writer: callers hand
            // over devices of their own (buffers, archive entries).
            {"device", hostile.kind != hostilexml::Kind::Fifo,
             [&path] {
                 QFile device(path);
                 return CXMLVurivodiDiziru().loadDocument(&device);
             }},
            {"bytes", hostile.inMemory, [&bytes] { return CXMLVurivodiDiziru().fromByteArray(bytes); }},
        };
        for (const auto& form : forms) {
            if (!form.applies)
                continue;
            SCOPED_TRACE(form.form);
            const hostilexml::Outcome outcome = hostilexml::run(form.read);
            ASSERT_TRUE(outcome.finished);
            EXPECT_FALSE(outcome.accepted);
            EXPECT_LT(outcome.milliseconds, hostilexml::kMaxMilliseconds);
            EXPECT_LT(outcome.peakGrowthKb, hostilexml::kMaxPeakGrowthKb);
        }
    }
    // The refusal names its reason.
    testsupport::LogCapture log;
    EXPECT_FALSE(CXMLVurivodiDiziru().fromByteArray(hostilexml::bytes(hostilexml::Kind::Deep)));
    EXPECT_EQ(log.count(QStringLiteral("Error reading byte array: nested deeper than")), 1) << log.lines().join('\n').toStdString();
}

// A stored shortcut that Qt would read as another key after the next save
// is dropped; the rest of the object is read.
TEST(PropertyScribeTest, ShortcutsThatDoNotReadBackAreDropped)
{
    const struct
    {
        const char* text;
        const char* key;
    } cases[] = {
        {"Ctrl+Shift+K", "Ctrl+Shift+K"},
        {" Ctrl+K, Ctrl+L ", "Ctrl+K, Ctrl+L"},
        {"", ""},
        {"F5, Ctrl+Ctrl", ""},
        {"Ctrl+Ctrl", ""},
        {"A, B, C, D, E", ""},
        {" , ", ","},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CXMLVurivodiDiziru scribe;
        ASSERT_TRUE(scribe.fromByteArray(
            document("<ScribeSample title=\"t\" key=\"" + QByteArray(c.text) + "\"/>")));
        ScribeSample sample;
        sample.key = QKeySequence(QStringLiteral("F9"));
        EXPECT_TRUE(scribe.importXML(&sample));
        EXPECT_EQ(sample.key.toString(QKeySequence::PortableText), QString::fromLatin1(c.key));
        EXPECT_EQ(sample.title, QStringLiteral("t"));
    }
}

TEST(PropertyScribeTest, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.xml"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old content");
    }
    ScribeSample sample;
    CXMLVurivodiDiziru scribe;
    ASSERT_TRUE(scribe.exportXML(&sample));
    // A path whose parent is a file cannot be written (even as root).
    EXPECT_FALSE(scribe.saveDocument(path + QStringLiteral("/inside.xml")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old content"));
}

class XmpScribeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PropertyScribeMeta::Initialize()); }
};

TEST_F(XmpScribeTest, RoundTripIncludesObjectNameAndOneItemLists)
{
    CXMPVurivodiDiziru scribe(QStringLiteral("SlideshowSettings"), QStringLiteral("Slideshow"));
    EXPECT_EQ(scribe.namespaceUri(), QStringLiteral("http://ns.zandrel.org/SlideshowSettings/1.0/"));
    EXPECT_EQ(scribe.prefix(), QStringLiteral("Slideshow"));

    ScribeSample sample;
    fill(sample);
    sample.tags = QStringList{QStringLiteral("einzig")};
    PropertyScribeMeta meta;
    ASSERT_TRUE(scribe.exportXMP(&sample, meta));
    const QByteArray ns = scribe.namespaceUri().toUtf8();
    EXPECT_EQ(meta.CountArrayItems(ns.constData(), "tags"), 1);
    XQString mode;
    ASSERT_TRUE(meta.GetProperty(ns.constData(), "mode", &mode, nullptr));
    EXPECT_EQ(mode, QStringLiteral("kFade"));

    XQString packet;
    meta.SerializeToBuffer(&packet, kXMP_OmitPacketWrapper);
    const QByteArray utf8 = packet.toUtf8();
    PropertyScribeMeta reparsed(utf8.constData(), XMP_StringLen(utf8.size()));
    ScribeSample read;
    ASSERT_TRUE(scribe.importXMP(&read, reparsed));
    expectSame(read, sample);
    EXPECT_EQ(read.objectName(), QStringLiteral("sample"));
}

TEST_F(XmpScribeTest, MissingAndMistypedPropertiesFailWithoutStoppingTheRest)
{
    CXMPVurivodiDiziru scribe(QStringLiteral("ScribeTest"), QString());
    EXPECT_EQ(scribe.prefix(), QStringLiteral("ScribeTest"));
    const QByteArray ns = scribe.namespaceUri().toUtf8();
    ScribeSample sample;
    fill(sample);
    PropertyScribeMeta meta;
    ASSERT_TRUE(scribe.exportXMP(&sample, meta));
    meta.DeleteProperty(ns.constData(), "count");
    ScribeSample read;
    read.count = 7;
    EXPECT_FALSE(scribe.importXMP(&read, meta));
    EXPECT_EQ(read.count, 7);
    EXPECT_EQ(read.title, sample.title);

    meta.DeleteProperty(ns.constData(), "tags");
    meta.SetProperty(ns.constData(), "tags", "simple");
    ScribeSample mistyped;
    mistyped.tags = QStringList{QStringLiteral("kept")};
    EXPECT_FALSE(scribe.importXMP(&mistyped, meta));
    EXPECT_EQ(mistyped.tags, QStringList{QStringLiteral("kept")});

    ScribeWithPoint point;
    PropertyScribeMeta other;
    EXPECT_FALSE(scribe.exportXMP(&point, other));
    EXPECT_TRUE(other.DoesPropertyExist(ns.constData(), "title"));
}

TEST_F(XmpScribeTest, HelperReadsAsTheImportSettingsExpect)
{
    XMPHelper helper;
    const QByteArray ns = QByteArrayLiteral("http://ns.zandrel.org/TarvelPrivate/5.0/");
    PropertyScribeMeta::RegisterNamespace(ns.constData(), "tqxp");
    helper.m_namespace = ns.constData();
    helper.write(QStringLiteral("name"), QStringLiteral("Grüße"));
    helper.write(QStringLiteral("on"), true);
    helper.write(QStringLiteral("upper"), QStringLiteral("TRUE"));
    helper.write(QStringLiteral("untrue"), QStringLiteral("untrue"));
    helper.write(QStringLiteral("count"), 12);
    helper.write(QStringLiteral("broken"), QStringLiteral("12abc"));
    helper.write(QStringLiteral("huge"), QVariant::fromValue(18446744073709551615ull));
    helper.write(QStringLiteral("scale"), 0.25);

    QString text;
    EXPECT_TRUE(helper.read(QStringLiteral("name"), text));
    EXPECT_EQ(text, QStringLiteral("Grüße"));
    struct BoolCase { const char* name; bool value; };
    for (const BoolCase& c : {BoolCase{"on", true}, BoolCase{"upper", true}, BoolCase{"untrue", true},
                              BoolCase{"name", false}}) {
        bool flag = !c.value;
        EXPECT_TRUE(helper.read(QString::fromLatin1(c.name), flag)) << c.name;
        EXPECT_EQ(flag, c.value) << c.name;
    }
    int number = -1;
    EXPECT_TRUE(helper.read(QStringLiteral("count"), number));
    EXPECT_EQ(number, 12);
    EXPECT_TRUE(helper.read(QStringLiteral("broken"), number));
    EXPECT_EQ(number, 0);
    unsigned long long big = 0;
    EXPECT_TRUE(helper.read(QStringLiteral("huge"), big));
    EXPECT_EQ(big, 18446744073709551615ull);
    float scale = 0;
    EXPECT_TRUE(helper.read(QStringLiteral("scale"), scale));
    EXPECT_EQ(scale, 0.25f);

    int untouched = 5;
    EXPECT_FALSE(helper.read(QStringLiteral("absent"), untouched));
    EXPECT_EQ(untouched, 5);
}

} // namespace
