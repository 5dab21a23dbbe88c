#include "keywords/KeywordSetFixture.h"

#include "commands/selection/Commander.h"
#include "core/scribe/CKeyword.h"
#include "core/scribe/CKeywordSet.h"
#include "core/scribe/CXMLVurivodiDiziru.h"
#include "core/state/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

namespace keywordtest {

KeywordSetFixture::KeywordSetFixture() = default;

KeywordSetFixture::~KeywordSetFixture() = default;

void KeywordSetFixture::TearDown()
{
    closeManager();
    KeywordFixture::TearDown();
}

void KeywordSetFixture::writePeopleTree()
{
    writeKeywordFile([](CKeyword* root) {
        CKeyword* people = add(root, QStringLiteral("People"));
        CKeyword* alice = add(people, QStringLiteral("Alice"));
        CKeyword* kids = add(alice, QStringLiteral("Kids"));
        add(kids, QStringLiteral("Toys"));
        add(people, QStringLiteral("Bob"), "Ctrl+Alt+B");
        CKeyword* places = add(root, QStringLiteral("Places"));
        add(places, QStringLiteral("Paris"));
    });
}

void KeywordSetFixture::writeSetsFile(const QList<QPair<QString, QStringList>>& sets)
{
    QList<QObject*> objects;
    for (const auto& each : sets) {
        const QStringList nameAndKey = each.first.split(QLatin1Char('|'));
        auto* set = new CKeywordSet(nameAndKey.first());
        if (nameAndKey.size() > 1)
            set->setHotkey(QKeySequence(nameAndKey.at(1), QKeySequence::PortableText));
        set->setKeywordList(each.second);
        objects.append(set);
    }
    CXMLVurivodiDiziru scribe;
    ASSERT_TRUE(scribe.exportXML(objects));
    qDeleteAll(objects);
    writeSetsBytes(scribe.toByteArray(4));
}

void KeywordSetFixture::closeManager()
{
    Commander::instance()->clear();
    if (globals)
        globals->keywordManager = nullptr;
    m_manager.reset();
}

void KeywordSetFixture::writeSetsBytes(const QByteArray& bytes)
{
    // A manager still open would write its sets over the file as it goes.
    closeManager();
    const QString file = CKeywordSetsController::setsFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

QByteArray KeywordSetFixture::setsFileBytes() const
{
    return fileBytes(CKeywordSetsController::setsFile());
}

QByteArray KeywordSetFixture::fileBytes(const QString& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

CKeywordManager& KeywordSetFixture::openManager()
{
    closeManager();
    // The window's icons come from the support folder's images: a support
    // folder of the test's own, since the default one beside the test
    // program, once made here, would be every later test program's too.
    const QString support = m_config.filePath(QStringLiteral("support"));
    globals->systemHome = support;
    const QString images = support + QStringLiteral("/images");
    if (!QFileInfo::exists(images)) {
        QDir().mkpath(support);
        EXPECT_TRUE(QFile::link(qEnvironmentVariable("ZANDREL_SOURCE_DIR") + QStringLiteral("/resources/images"), images));
    }
    m_manager = std::make_unique<CKeywordManager>();
    globals->keywordManager = m_manager.get();
    return *m_manager;
}

QString KeywordSetFixture::setsDump()
{
    QStringList lines;
    for (const CKeywordSet* set : sets().sets()) {
        QString line = set->name();
        if (!set->hotkey().isEmpty())
            line += QLatin1Char('[') + set->hotkey().toString(QKeySequence::PortableText) + QLatin1Char(']');
        QStringList entries;
        for (const CKeyword* entry : set->keywords()) {
            QString text = entry->internalPath();
            if (!entry->hotkey().isEmpty())
                text += QLatin1Char('[') + entry->hotkey().toString(QKeySequence::PortableText) + QLatin1Char(']');
            entries.append(text);
        }
        lines.append(line + QStringLiteral(": ") + entries.join(QStringLiteral(", ")));
    }
    return lines.join(QStringLiteral(" | "));
}

namespace {

void collectSetCounts(CKeyword* node, QStringList& counts)
{
    for (CKeyword* child : node->children()) {
        if (!child->sets().isEmpty())
            counts.append(child->path() + QLatin1Char('=') + QString::number(child->sets().size()));
        collectSetCounts(child, counts);
    }
}

} // namespace

QStringList KeywordSetFixture::setCounts()
{
    QStringList counts;
    collectSetCounts(tree().getRoot(), counts);
    counts.sort();
    return counts;
}

bool KeywordSetFixture::countsExact()
{
    QMap<QString, QSet<const CKeywordSet*>> holders;
    for (const CKeywordSet* set : sets().sets()) {
        for (const CKeyword* entry : set->keywords())
            holders[tree().findKeyword(entry->internalPath())->path()].insert(set);
    }
    QStringList expected;
    for (auto it = holders.cbegin(); it != holders.cend(); ++it)
        expected.append(it.key() + QLatin1Char('=') + QString::number(it.value().size()));
    expected.sort();
    const QStringList shown = setCounts();
    EXPECT_EQ(shown, expected);
    return shown == expected;
}

bool KeywordSetFixture::entriesInTree()
{
    for (const CKeywordSet* set : sets().sets()) {
        for (const CKeyword* entry : set->keywords()) {
            const CKeyword* keyword = tree().findKeyword(entry->internalPath());
            if (!keyword || keyword->path() != entry->internalPath() || entry->path() != keyword->path()) {
                ADD_FAILURE() << "entry " << entry->internalPath().toStdString() << " of " << set->name().toStdString()
                              << " is not in the tree";
                return false;
            }
        }
    }
    return true;
}

QByteArray KeywordSetFixture::setsDocument()
{
    QList<QObject*> objects;
    for (CKeywordSet* set : sets().sets())
        objects.append(set);
    CXMLVurivodiDiziru scribe;
    EXPECT_TRUE(scribe.exportXML(objects));
    return scribe.toByteArray(1);
}

} // namespace keywordtest
