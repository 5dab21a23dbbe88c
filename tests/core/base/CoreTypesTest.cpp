#include "core/base/BError.h"
#include "core/base/BLock.h"
#include "core/base/BString.h"
#include "core/base/XQString.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

TEST(BErrorTest, TextSubstitutesTheFourValuesInOrder)
{
    struct Case { QString message; BError::eType type; QString file; int line; QString expected; };
    const Case cases[] = {
        {"x", BError::eGeneric, "a", 7, "BError: type = -1, \"x\" in file a:7"},
        {"", BError::eReadError, "f.cpp", 12, "BError: type = 1019, \"\" in file f.cpp:12"},
        // A marker inside the message takes the value meant for it (every
        // occurrence of the lowest marker is filled at once).
        {"bad %3", BError::eCorruptData, "g.cpp", 9, "BError: type = 1014, \"bad g.cpp\" in file g.cpp:9"},
    };
    for (const Case& c : cases) {
        const BError error(c.message, c.type, c.file, c.line);
        EXPECT_EQ(error.errorMessage(), c.expected);
    }
}

TEST(BErrorTest, ThrownByValueKeepsItsFields)
{
    try {
        THROW_BERROR(QStringLiteral("stale"), BError::eOldTileList);
        FAIL() << "nothing thrown";
    } catch (const BError& e) {
        const BError copy = e;
        EXPECT_EQ(copy.type(), BError::eOldTileList);
        EXPECT_EQ(copy.message(), QStringLiteral("stale"));
        EXPECT_TRUE(copy.file().endsWith(QStringLiteral("CoreTypesTest.cpp")));
        EXPECT_GT(copy.line(), 0);
    }
}

TEST(BStringTest, ConversionsAreCachedUntilTheTextChanges)
{
    BString s(QString::fromUtf8("Grüße"));
    const char* latin = s.latin1();
    EXPECT_EQ(QByteArray(latin), QByteArray("Gr\xfc\xdf" "e"));
    // Reading again converts nothing new: the same buffer comes back.
    EXPECT_EQ(s.latin1(), latin);

    s = BString("other");
    EXPECT_STREQ(s.latin1(), "other");

    BString empty;
    ASSERT_NE(empty.latin1(), nullptr);
    ASSERT_NE(empty.local8Bit(), nullptr);
    EXPECT_STREQ(empty.latin1(), "");
}

TEST(BStringTest, CopiesAreIndependent)
{
    BString source("photo.nef");
    const char* sourceBytes = source.latin1();
    BString copy(source);
    copy = BString("changed");
    EXPECT_STREQ(source.latin1(), "photo.nef");
    EXPECT_EQ(source.latin1(), sourceBytes);
    EXPECT_STREQ(source.upper().latin1(), "PHOTO.NEF");
    EXPECT_STREQ(source.mid(6).latin1(), "nef");
    BString needle("to.n");
    EXPECT_TRUE(source.contains(needle));
    EXPECT_TRUE(BString("a") < BString("b"));
    EXPECT_FALSE(BString("b") < BString("a"));
}

TEST(BStringTest, SharedStringConvertsConsistentlyFromManyThreads)
{
    BString shared(QString::fromUtf8("Straße/Bild_ä.cr2"));
    const QByteArray expected = QString::fromUtf8("Straße/Bild_ä.cr2").toLatin1();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (QByteArray(shared.latin1()) != expected)
                    ++mismatches;
                BString local(shared);
                if (QByteArray(local.latin1()) != expected)
                    ++mismatches;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(BStringTest, AStringAssignedWhileOthersReadItGivesThemWholeTextsOnly)
{
    // Texts of different lengths, so that a read of a half-swapped text
    // would show.
    const QStringList texts{QStringLiteral("a.nef"), QString::fromUtf8("Straße/Bild_ä.cr2"),
                            QStringLiteral("/photos/2026/december/a very long folder name/IMG_0001.CR3")};
    BString shared(texts.at(0));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            while (!done.load()) {
                const BString copy(shared);
                const QString text = t % 2 ? shared.toQString() : copy.toQString();
                if (!texts.contains(text) || !texts.contains(copy.toQString()))
                    ++torn;
                BString assigned;
                assigned = shared;
                if (!texts.contains(assigned.toQString()) || !texts.contains(QString::fromLatin1(assigned.latin1())))
                    ++torn;
            }
        });
    }
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i)
        shared = BString(texts.at(int(random() % 3)));
    done.store(true);
    for (auto& th : readers)
        th.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(BLockTest, SharedHoldersCoexistAndExclusiveWaitsForThem)
{
    BLock lock;
    std::atomic<bool> exclusiveIn{false};
    auto first = std::make_unique<BLocker>(&lock, false);
    auto second = std::make_unique<BLocker>(&lock, false);

    std::thread writer([&] {
        BLocker exclusive(&lock, true);
        exclusiveIn = true;
    });
    QThread::msleep(50);
    EXPECT_FALSE(exclusiveIn.load());
    first.reset();
    QThread::msleep(20);
    EXPECT_FALSE(exclusiveIn.load());
    second.reset();
    writer.join();
    EXPECT_TRUE(exclusiveIn.load());
}

TEST(BLockTest, ExclusiveHolderBlocksLaterReaders)
{
    BLock lock;
    std::atomic<bool> readerIn{false};
    std::thread reader;
    {
        BLocker exclusive(&lock, true);
        reader = std::thread([&] {
            BLocker shared(&lock, false);
            readerIn = true;
        });
        QThread::msleep(50);
        EXPECT_FALSE(readerIn.load());
    }
    reader.join();
    EXPECT_TRUE(readerIn.load());
}

TEST(XQStringTest, Utf8RoundTrip)
{
    XQString s;
    s.assign("", 0);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_STREQ(s.c_str(), "");

    const QString text = QString::fromUtf8("Köln – 東京");
    XQString source(text);
    const char* bytes = source.c_str();
    XQString back;
    back.assign(bytes, std::strlen(bytes));
    EXPECT_EQ(static_cast<const QString&>(back), text);
}
