// Valid structures cut at every length and with bytes flipped at random (a
// fixed seed) must give BErrors or bounded results: never a crash, a hang or
// a huge allocation. Run under AddressSanitizer as well.
#include "exif/MakerData.h"
#include "exif/Tiffer.h"

#include "ExifTestSupport.h"
#include "TiffBuilder.h"

#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace tifftest;

namespace {

// Tags whose value is the offset of another directory.
const QSet<unsigned short> kLinkTags{330, 34665, 34853, 40965, 0x11, 0x2010, 0x2020, 0x2040};

QSet<unsigned short> makerTags()
{
    QSet<unsigned short> tags;
    for (unsigned short t = 0; t < 0x200; ++t)
        tags << t;
    tags << 0x1000 << 0x1001 << 0x2010 << 0xb027 << 0xb041;
    return tags;
}

// Drops the debug lines of skipped maker-note values while it lives.
class QuietLog
{
public:
    QuietLog() : m_previous(qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {})) {}
    ~QuietLog() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

// Reads everything reachable from a structure: the chain, every tag of every
// directory, linked directories a few levels deep and maker notes in every
// layout. Counts the BErrors of the structure itself apart from those of the
// guessed maker-note layouts; any other exception fails the test.
class Walker
{
public:
    Walker(const QByteArray& bytes, const QString& fileName) : m_size(bytes.size()), m_fileName(fileName)
    {
        m_device.setData(bytes);
        m_device.open(QIODevice::ReadOnly);
    }

    int errors = 0;
    int guessErrors = 0;
    int directories = 0;

    void walk(unsigned int base)
    {
        guarded([&] {
            Tiffer t(m_device, base);
            for (Tiffer::Ifd* dir : t.ifds)
                guarded([&] { walkDirectory(*dir, 0); });
        });
    }

    void walkMini()
    {
        guarded([&] {
            Tiffer::MiniIfd mini(m_device, 0, 0, false, 0);
            mini.parse({}, true);
            ++directories;
            for (unsigned short tag : mini.tags.keys()) {
                mini.tags.value(tag)->setType(Tiffer::eShort);
                readChecked(mini, tag);
            }
        });
    }

private:
    template <typename F>
    void guarded(F&& action)
    {
        try {
            action();
        } catch (const BError& e) {
            EXPECT_EQ(e.type(), BError::eReadError) << e.errorMessage().toStdString();
            ++(m_guessing ? guessErrors : errors);
        }
    }

    qint64 readChecked(Tiffer::IfdBase& dir, unsigned short tag, QByteArray* bytes = nullptr)
    {
        QByteArray out;
        const qint64 n = dir.read(tag, out, true);
        EXPECT_LE(n, m_size);
        EXPECT_EQ(out.size(), qMax<qint64>(n, 0));
        if (bytes)
            *bytes = out;
        return n;
    }

    void walkDirectory(Tiffer::IfdBase& dir, int depth)
    {
        dir.parse({}, true);
        ++directories;
        for (unsigned short tag : dir.tags.keys()) {
            const Tiffer::TagData data = *dir.tags.value(tag);
            QByteArray bytes;
            const qint64 n = readChecked(dir, tag, &bytes);
            if (depth < 3 && kLinkTags.contains(tag) && data.value.isValid()) {
                const unsigned int offset = dir.valueBase + data.value.toUInt();
                if (!m_visited.contains(offset)) {
                    m_visited.insert(offset);
                    guarded([&] {
                        Tiffer::Ifd sub(m_device, offset, dir.base, dir.littleEndian, dir.valueBase);
                        walkDirectory(sub, depth + 1);
                    });
                }
            }
            if (tag == 37500 && n > 0)
                walkNote(dir, data.offset, bytes);
        }
    }

    void walkNote(const Tiffer::IfdBase& exif, unsigned int noteOffset, const QByteArray& note)
    {
        static const QSet<unsigned short> wanted = makerTags();
        const bool wasGuessing = m_guessing;
        m_guessing = true;
        const uchar* buffer = reinterpret_cast<const uchar*>(note.constData());
        for (unsigned int skip : {0u, 6u, 8u, 12u, 18u}) {
            for (bool le : {true, false}) {
                MakerData md(wanted);
                md.parse(buffer, unsigned(note.size()), noteOffset, le != kHostLittle, m_fileName, skip);
                md.parse(buffer, unsigned(note.size()), 0xFFFFFFFF, le != kHostLittle, m_fileName, skip);
                for (unsigned int valueBase : {0u, noteOffset}) {
                    guarded([&] {
                        Tiffer::Ifd dir(m_device, noteOffset + skip, exif.base, le, valueBase);
                        walkDirectory(dir, 2);
                    });
                }
            }
        }
        guarded([&] {
            Tiffer own(m_device, exif.base + noteOffset + 10);
            for (Tiffer::Ifd* dir : own.ifds)
                walkDirectory(*dir, 2);
        });
        m_guessing = wasGuessing;
    }

    QBuffer m_device;
    qint64 m_size;
    QString m_fileName;
    QSet<unsigned int> m_visited;
    bool m_guessing = false;
};

struct Seed {
    std::string name;
    QByteArray bytes;
};

std::vector<Seed> builtSeeds()
{
    std::vector<Seed> seeds;
    const struct {
        const char* name;
        QByteArray prefix;
        NoteOffsets offsets;
    } notes[] = {
        {"plain note", {}, NoteOffsets::OuterBase},
        {"12-byte header note", QByteArray("SONY DSC \0\0\0", 12), NoteOffsets::OuterBase},
        {"note-relative note", QByteArray("FUJIFILM\x0C\0\0\0", 12), NoteOffsets::NoteStart},
        {"own-header note", QByteArray("Nikon\0\x02\x10\0\0", 10), NoteOffsets::OwnHeader},
    };
    for (const auto& n : notes) {
        for (bool le : {true, false})
            seeds.push_back({std::string(n.name) + (le ? " II" : " MM"), cameraLikeTiff({le, n.prefix, n.offsets, !le})});
    }
    return seeds;
}

std::vector<Seed> sampleSeeds()
{
    std::vector<Seed> seeds;
    const char* names[] = {
        "raw.exif",
        "2011-10-28-18-25-43-sep-2011-10-28-18-25-43.jpg",
        "2006-08-03-16-29-38-sep-2006-08-03-16-29-38a.jpg",
        "2010-09-02-08-43-02-sep-2010-09-02-08-43-02a.jpg",
        "2010-06-08-04-44-24-sep-2010-06-08-04-44-24a.jpg",
    };
    for (const char* name : names) {
        QFile file(goexifFolder() + QStringLiteral("/samples/") + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "missing sample " << name
                          << " (scripts/setup-deps installs golang-github-rwcarlsen-goexif-dev)";
            continue;
        }
        const QByteArray bytes = file.readAll();
        const ExifBlock block = findExifBlock(bytes);
        if (block.start < 0) {
            ADD_FAILURE() << "no EXIF block in " << name;
            continue;
        }
        seeds.push_back({name, bytes.mid(int(block.start), int(block.end - block.start))});
    }
    return seeds;
}

QString writeTemp(QTemporaryFile& file, const QByteArray& bytes)
{
    EXPECT_TRUE(file.open());
    file.write(bytes);
    file.close();
    return file.fileName();
}

} // namespace

TEST(TifferFuzzTest, CutAtEveryLength)
{
    QuietLog quiet;
    std::vector<Seed> seeds = builtSeeds();
    for (Seed& s : sampleSeeds()) {
        if (s.bytes.size() <= 4096)
            seeds.push_back(s);
    }
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        QTemporaryFile file;
        const QString fileName = writeTemp(file, seed.bytes);
        Walker whole(seed.bytes, fileName);
        whole.walk(0);
        EXPECT_EQ(whole.errors, 0) << "the uncut structure reads cleanly";
        EXPECT_GE(whole.directories, 4);

        // Everything up to the end of IFD 0's link is needed to build the chain.
        Tiffer t(*deviceOver(seed.bytes), 0);
        const int chainStart = int(t.firstIfdOffset + 2 + 12 * t.ifd(0)->numEntries + 4);
        for (int length = 0; length < seed.bytes.size(); ++length) {
            const QByteArray cut = seed.bytes.left(length);
            Walker walker(cut, fileName);
            walker.walk(0);
            if (length < chainStart) {
                EXPECT_EQ(walker.directories, 0) << "length " << length;
            }
        }
    }
}

TEST(TifferFuzzTest, RandomByteFlips)
{
    QuietLog quiet;
    std::vector<Seed> seeds = builtSeeds();
    for (Seed& s : sampleSeeds())
        seeds.push_back(s);
    seeds.push_back({"mini directory",
                     QByteArray("\0\0\0\x03\x01\x00\x00\x04\x0F\xA0\x0B\xB8\x01\x01\x00\x02\x00\x07\x01\x2C\x00\x03"
                                "abc",
                                25)});

    std::mt19937 random(20240917);
    int clean = 0;
    int failed = 0;
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        QTemporaryFile file;
        const QString fileName = writeTemp(file, seed.bytes);
        const bool mini = seed.name == "mini directory";
        std::uniform_int_distribution<int> position(0, seed.bytes.size() - 1);
        std::uniform_int_distribution<int> flips(1, 6);
        std::uniform_int_distribution<int> mask(1, 255);
        for (int round = 0; round < 300; ++round) {
            QByteArray mutant = seed.bytes;
            for (int i = flips(random); i > 0; --i) {
                const int at = position(random);
                // Mostly flipped bits, sometimes the extremes that make
                // counts and offsets huge or zero.
                const int choice = mask(random);
                mutant[at] = choice < 16 ? '\xFF' : choice < 32 ? '\0' : char(mutant[at] ^ choice);
            }
            Walker walker(mutant, fileName);
            if (mini)
                walker.walkMini();
            else
                walker.walk(0);
            (walker.errors ? failed : clean)++;
        }
    }
    // Both outcomes occur, so the mutants reach past the first checks.
    EXPECT_GT(clean, 0);
    EXPECT_GT(failed, 0);
}
