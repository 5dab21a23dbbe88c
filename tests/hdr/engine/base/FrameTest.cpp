// The engine frame: pixel records, row cursors and their preconditions.
#include "engine/base/BaseCommand.h"
#include "engine/base/BaseData.h"
#include "engine/base/DataRowIterator.h"
#include "engine/base/HDRGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace HDREngine;

TEST(BaseData, StridesFollowTheElementType)
{
    BaseData<unsigned char> bytes;
    bytes.create(3, 1, 3, true);
    EXPECT_EQ(bytes.stride(), 12);
    BaseData<unsigned short> words;
    words.create(3, 1, 3, true);
    EXPECT_EQ(words.stride(), 10);
    BaseData<float> floats;
    floats.create(3, 1, 3, true);
    EXPECT_EQ(floats.stride(), 9);
    EXPECT_EQ(floats.size(), 9);
    EXPECT_EQ(words.bitCount(), 48);
    EXPECT_EQ(words.format(), 6);
    for (int i = 0; i < words.size(); ++i)
        EXPECT_EQ(words.data()[i], 0);
}

TEST(BaseDataDeathTest, FormatLimitIs24BytesPerPixel)
{
    BaseData<double> three;
    three.create(2, 2, 3, true);  // 24 bytes: allowed
    EXPECT_EQ(three.format(), 24);
    BaseData<unsigned char> many;
    many.create(1, 1, 24, true);
    EXPECT_DEATH(many.create(1, 1, 25, true), "Error image format!");
    std::vector<unsigned char> pixels(64);
    EXPECT_DEATH((BaseData<unsigned char const>(pixels.data(), 1, 1, 25)), "Error image format!");
}

TEST(BaseData, CopyWithAndWithoutReallocation)
{
    std::vector<unsigned short> pixels(10 * 2);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned short>(i * 7);
    BaseData<unsigned short const> view(pixels.data(), 3, 2, 3);
    EXPECT_EQ(view.stride(), 10);

    BaseData<unsigned short> empty;
    empty.copy(&view, true);
    EXPECT_TRUE(empty.ownsData());
    EXPECT_EQ(empty.width(), 3);
    EXPECT_EQ(empty.stride(), 10);
    EXPECT_EQ(std::vector<unsigned short>(empty.data(), empty.data() + 20), pixels);

    // Into a borrowed buffer of the same geometry: copied, still borrowed.
    std::vector<unsigned short> target(20, 1);
    {
        BaseData<unsigned short> borrowed(target.data(), 3, 2, 3, false);
        borrowed.copy(&view, false);
        EXPECT_FALSE(borrowed.ownsData());
    }
    EXPECT_EQ(target, pixels);  // the wrapper went; the pixels stay

    // An owner copying without reallocation keeps owning (and frees) its buffer.
    BaseData<unsigned short> owner;
    owner.create(3, 2, 3, true);
    owner.copy(&view, false);
    EXPECT_TRUE(owner.ownsData());
}

TEST(BaseDataDeathTest, CopyRefusesAnotherGeometry)
{
    std::vector<unsigned char> pixels(16);
    BaseData<unsigned char const> view(pixels.data(), 2, 2, 3);
    BaseData<unsigned char> other;
    other.create(3, 2, 3, true);
    EXPECT_DEATH(other.copy(&view, false), "m_width == data->width()");
    EXPECT_DEATH(other.copy(static_cast<BaseData<unsigned char const>*>(nullptr), true), "data");
}

TEST(DataRowIteratorDeathTest, CursorsAreBoundedByTheRowBuffer)
{
    BaseData<unsigned char> image;
    image.create(3, 2, 3, true);
    DataRowIterator<unsigned char> row(image, 0, 1);
    EXPECT_EQ(row.maxIndex(), 9);
    row.setBuffer(8, 42);
    EXPECT_EQ(image.data()[11], 42);
    ++row;
    row[0] = 7;
    EXPECT_EQ(image.data()[12 + 3], 7);
    EXPECT_DEATH(row[9], "Out of range!");
    EXPECT_DEATH(++row, "\\+\\+m_row < m_maxRow");

    DataRowIterator<unsigned char> past(image, 2, 0);
    EXPECT_EQ(past.maxIndex(), 0);
    EXPECT_DEATH(past.getBuffer(0), "Out of range!");

    const int values[] = {1, 2, 3};
    DataRowIterator<unsigned char> first(image, 0, 0);
    first.copy(0, 3, 3, values);
    EXPECT_EQ(image.data()[0], 1);
    EXPECT_EQ(image.data()[6], 3);
    EXPECT_DEATH(first.copy(6, 3, 3, values), "offset \\+ iStep");
    EXPECT_DEATH(past.copy(0, 1, 1, values), "m_data && data");
}

TEST(HDRGeometry, RightAndBottomAreExclusive)
{
    const HDRRect<int> r{2, 3, 5, 3};
    EXPECT_EQ(r.width(), 3);
    EXPECT_TRUE(r.isEmpty());
    const HDRRect<double> d{0, 0, 1.5, 1};
    EXPECT_FALSE(d.isEmpty());
}

} // namespace
