#include "CameraTestSupport.h"
#include "../JpegTestSupport.h"

#include "cameras/jpeg/JpegMarkers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace jpegtest;

namespace {

QByteArray bytesOfSize(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 31 + seed + i / 251) & 0xFF);
    return b;
}

QVector<QByteArray> segmentsWith(const QByteArray& jpeg, int code)
{
    QVector<QByteArray> found;
    for (const auto& segment : segments(jpeg))
        if (segment.first == code)
            found << segment.second;
    return found;
}

QByteArray readIcc(const QByteArray& jpeg, bool* ok)
{
    HeaderReader reader(jpeg);
    EXPECT_FALSE(reader.failed);
    unsigned char* data = reinterpret_cast<unsigned char*>(1);
    unsigned int length = 7;
    *ok = read_icc_profile(&reader.decompressor, &data, &length);
    QByteArray profile;
    if (*ok)
        profile = QByteArray(reinterpret_cast<const char*>(data), int(length));
    else {
        EXPECT_TRUE(data == nullptr && length == 0);
    }
    std::free(*ok ? data : nullptr);
    return profile;
}

} // namespace

TEST(JpegMarkers, IccProfileSplitsIntoNumberedChunksAndJoinsBack)
{
    struct Case
    {
        int length;
        QVector<int> chunkSizes;
    };
    for (const Case& c : {Case{100000, {65486, 34514}}, Case{65486, {65486}}, Case{65487, {65486, 1}}}) {
        const QByteArray profile = bytesOfSize(c.length, 3);
        const QByteArray jpeg = encodeJpeg({16, 16, 3, [&](jpeg_compress_struct* cinfo) {
                                                write_icc_profile(cinfo,
                                                                  reinterpret_cast<const unsigned char*>(profile.constData()),
                                                                  unsigned(profile.size()));
                                            }});
        const QVector<QByteArray> app2 = segmentsWith(jpeg, 0xE2);
        ASSERT_EQ(app2.size(), c.chunkSizes.size()) << c.length;
        for (int i = 0; i < app2.size(); ++i) {
            EXPECT_EQ(app2[i].left(12), QByteArray("ICC_PROFILE", 12));
            EXPECT_EQ(int(uchar(app2[i][12])), i + 1);
            EXPECT_EQ(int(uchar(app2[i][13])), app2.size());
            EXPECT_EQ(app2[i].size() - 14, c.chunkSizes[i]);
        }
        bool ok = false;
        EXPECT_EQ(readIcc(jpeg, &ok), profile) << c.length;
        EXPECT_TRUE(ok);
    }
}

TEST(JpegMarkers, IccChunksJoinInSequenceOrderAndBadSetsGiveNoProfile)
{
    const QByteArray profile = bytesOfSize(3000, 9);
    using Writer = std::function<void(jpeg_compress_struct*)>;
    auto chunks = [&](QVector<int> order, int count) {
        return Writer([=](jpeg_compress_struct* cinfo) { writeIccChunks(cinfo, profile, 1500, order, count); });
    };
    struct Case
    {
        const char* name;
        Writer write;
        bool found;
    };
    const Case cases[] = {
        {"stored 2, 1", chunks({2, 1}, 2), true},
        {"1 and 3 of 3", chunks({1, 3}, 3), false},
        {"1 twice", chunks({1, 1}, 2), false},
        {"sequence 0", chunks({0}, 1), false},
        {"counts disagree",
         [&](jpeg_compress_struct* cinfo) {
             writeIccChunks(cinfo, profile, 1500, {1}, 2);
             writeIccChunks(cinfo, profile, 1500, {2}, 3);
         },
         false},
    };
    for (const Case& c : cases) {
        const QByteArray jpeg = encodeJpeg({16, 16, 3, c.write});
        bool ok = false;
        const QByteArray read = readIcc(jpeg, &ok);
        EXPECT_EQ(ok, c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(read, profile) << c.name;
        }
    }
}

TEST(JpegMarkers, NoIccMarkersAndEmptyProfileWriteNothing)
{
    const QByteArray jpeg = encodeJpeg({16, 16, 3, [](jpeg_compress_struct* cinfo) {
                                            write_icc_profile(cinfo, reinterpret_cast<const unsigned char*>("x"), 0);
                                            write_iptc_profile(cinfo, reinterpret_cast<const unsigned char*>("x"), 0);
                                        }});
    EXPECT_TRUE(segmentsWith(jpeg, 0xE2).isEmpty());
    EXPECT_TRUE(segmentsWith(jpeg, 0xED).isEmpty());
    bool ok = true;
    readIcc(jpeg, &ok);
    EXPECT_FALSE(ok);
}

TEST(JpegMarkers, IptcSplitsIntoSegmentsAndAllAreReadBack)
{
    for (int length : {70000, 200, 65486}) {
        const QByteArray iptc = bytesOfSize(length, 5);
        const QByteArray jpeg = encodeJpeg({16, 16, 3, [&](jpeg_compress_struct* cinfo) {
                                                write_iptc_profile(cinfo,
                                                                   reinterpret_cast<const unsigned char*>(iptc.constData()),
                                                                   unsigned(iptc.size()));
                                            }});
        const QVector<QByteArray> app13 = segmentsWith(jpeg, 0xED);
        ASSERT_EQ(app13.size(), length > 65486 ? 2 : 1);
        for (const QByteArray& segment : app13)
            EXPECT_EQ(segment.left(14), QByteArray("Photoshop 3.0", 14));
        if (length == 70000) {
            EXPECT_EQ(app13[0].size() - 14, 65486);
            EXPECT_EQ(app13[1].size() - 14, 4514);
        }

        HeaderReader reader(jpeg);
        unsigned char* data = nullptr;
        unsigned int size = 0;
        ASSERT_TRUE(read_iptc_profile(&reader.decompressor, &data, &size)) << length;
        const QByteArray block(reinterpret_cast<const char*>(data), int(size));
        EXPECT_EQ(block, QByteArray("Photoshop 3.0", 14) + iptc) << length;
    }
}

TEST(JpegMarkers, IptcReaderLeavesOutputsWithoutABlock)
{
    const QByteArray jpeg = encodeJpeg({16, 16, 3, [](jpeg_compress_struct* cinfo) {
                                            // Too short to carry a block, and a foreign APP13.
                                            writeMarker(cinfo, JPEG_APP0 + 13, QByteArray("Photoshop 3.0", 14));
                                            writeMarker(cinfo, JPEG_APP0 + 13, QByteArray("Other 1.0 block data"));
                                        }});
    HeaderReader reader(jpeg);
    unsigned char marker = 0;
    unsigned char* data = &marker;
    unsigned int size = 42;
    EXPECT_FALSE(read_iptc_profile(&reader.decompressor, &data, &size));
    EXPECT_EQ(data, &marker);
    EXPECT_EQ(size, 42u);
}

TEST(JpegMarkers, XmpPacketWrittenUpToOneSegmentAndReadBack)
{
    for (int length : {65504, 65505, 120}) {
        const QByteArray packet = bytesOfSize(length, 1).replace('\0', 'x');
        cameratest::DebugLines log;
        const QByteArray jpeg = encodeJpeg({16, 16, 3, [&](jpeg_compress_struct* cinfo) {
                                                write_xmp_profile(cinfo,
                                                                  reinterpret_cast<const unsigned char*>(packet.constData()),
                                                                  unsigned(packet.size()));
                                            }});
        const bool fits = length <= 65504;
        EXPECT_EQ(segmentsWith(jpeg, 0xE1).size(), fits ? 1 : 0) << length;
        EXPECT_EQ(log.contains("XMP packet is too large for one JPEG marker. No data written"), !fits);

        HeaderReader reader(jpeg);
        unsigned char* data = nullptr;
        unsigned int size = 0;
        EXPECT_EQ(read_xmp_packet(&reader.decompressor, &data, &size), fits);
        if (fits) {
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), int(size)), packet);
        }
    }
}

TEST(JpegMarkers, XmpReaderTakesTheFirstXmpSegmentAndSkipsAStrayZero)
{
    const QByteArray signature("http://ns.adobe.com/xap/1.0/", 29);
    struct Case
    {
        const char* name;
        QVector<QByteArray> app1;
        bool found;
        QByteArray packet;
        bool logged;
    };
    const QByteArray exif = QByteArray("Exif\0\0", 6) + QByteArray(40, 'e');
    const Case cases[] = {
        {"exif then xmp", {exif, signature + "<x:xmpmeta/>"}, true, "<x:xmpmeta/>", false},
        {"extra zero", {signature + QByteArray(1, '\0') + "<x/>"}, true, "<x/>", true},
        {"two zeros", {signature + QByteArray(2, '\0') + "<x/>"}, false, {}, true},
        {"first of two", {signature + "one", signature + "two"}, true, "one", false},
        {"signature alone", {signature}, false, {}, false},
        {"exif only", {exif}, false, {}, false},
    };
    for (const Case& c : cases) {
        cameratest::DebugLines log;
        const QByteArray jpeg = encodeJpeg({16, 16, 3, [&](jpeg_compress_struct* cinfo) {
                                                for (const QByteArray& data : c.app1)
                                                    writeMarker(cinfo, JPEG_APP0 + 1, data);
                                            }});
        HeaderReader reader(jpeg);
        unsigned char* data = nullptr;
        unsigned int size = 0;
        EXPECT_EQ(read_xmp_packet(&reader.decompressor, &data, &size), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), int(size)), c.packet) << c.name;
        }
        EXPECT_EQ(log.contains("Badly formed embedded xmp. Attempting to skip extra NULL"), c.logged) << c.name;
    }
}

TEST(JpegMarkers, WritersInOutputOrderRoundTripTogether)
{
    const QByteArray packet("<x:xmpmeta>round trip</x:xmpmeta>");
    const QByteArray profile = bytesOfSize(70000, 2);
    const QByteArray iptc = bytesOfSize(500, 4);
    const QByteArray jpeg = encodeJpeg({16, 16, 3, [&](jpeg_compress_struct* cinfo) {
                                            write_xmp_profile(cinfo, reinterpret_cast<const unsigned char*>(packet.constData()),
                                                              unsigned(packet.size()));
                                            write_icc_profile(cinfo, reinterpret_cast<const unsigned char*>(profile.constData()),
                                                              unsigned(profile.size()));
                                            write_iptc_profile(cinfo, reinterpret_cast<const unsigned char*>(iptc.constData()),
                                                               unsigned(iptc.size()));
                                        }});
    QVector<int> codes;
    for (const auto& segment : segments(jpeg))
        if (segment.first >= 0xE1 && segment.first <= 0xED)
            codes << segment.first;
    EXPECT_EQ(codes, (QVector<int>{0xE1, 0xE2, 0xE2, 0xED}));

    HeaderReader reader(jpeg);
    unsigned char* data = nullptr;
    unsigned int size = 0;
    ASSERT_TRUE(read_xmp_packet(&reader.decompressor, &data, &size));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), int(size)), packet);
    ASSERT_TRUE(read_iptc_profile(&reader.decompressor, &data, &size));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), int(size)).mid(14), iptc);
    ASSERT_TRUE(read_icc_profile(&reader.decompressor, &data, &size));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data), int(size)), profile);
    std::free(data);
}
