#include "image/CImage.h"

#include "FakeCLBufferManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = CLBufferManager::installed();
        CLBufferManager::install(&manager);
    }
    void TearDown() override { CLBufferManager::install(m_previous); }

    FakeCLBufferManager manager;

private:
    CLBufferManager* m_previous = nullptr;
};

TEST_F(CImageTest, StridesAndBuffer)
{
    struct Case
    {
        int width, height, channels, bpc;
        bool planar;
        qint64 rowBytes, planeBytes, totalBytes;
    };
    const Case cases[] = {
        {264, 264, 3, 2, true, 528, 139392, 418176},
        {264, 264, 3, 2, false, 1584, 2, 418176},
        {100, 50, 4, 4, false, 1600, 4, 80000},
        {100, 50, 1, 1, true, 100, 5000, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowBytes);
        CImage image(c.width, c.height, c.channels, c.bpc, c.planar, CLBufferManager::DeviceBuffer);
        EXPECT_EQ(image.rowBytes, c.rowBytes);
        EXPECT_EQ(image.planeBytes, c.planeBytes);
        EXPECT_EQ(image.totalBytes, c.totalBytes);
        ASSERT_NE(image.buffer, nullptr);
        EXPECT_EQ(manager.lastRequest, unsigned(c.totalBytes));
        EXPECT_EQ(image.location(), CLBufferManager::DeviceBuffer);
    }
    EXPECT_EQ(manager.frees, int(std::size(cases))) << "every buffer goes back";
}

TEST_F(CImageTest, FormatAndCopiesOfTheFormat)
{
    CImage image(64, 32, 3, 2, true, CLBufferManager::HostBuffer);
    EXPECT_TRUE(image.isFormat(64, 32, 3, 2, true, CLBufferManager::HostBuffer));
    EXPECT_FALSE(image.isFormat(64, 32, 3, 2, true, CLBufferManager::DeviceBuffer)) << "location only";
    EXPECT_FALSE(image.isFormat(64, 32, 3, 2, false, CLBufferManager::HostBuffer));
    EXPECT_FALSE(image.isFormat(64, 32, 3, 4, true, CLBufferManager::HostBuffer));

    EXPECT_EQ(CImage::create(nullptr), nullptr);
    EXPECT_EQ(CImage::create(nullptr, CLBufferManager::HostBuffer, 0), nullptr);
    std::unique_ptr<CImage> same(CImage::create(&image));
    EXPECT_TRUE(same->isFormat(64, 32, 3, 2, true, CLBufferManager::HostBuffer));
    EXPECT_NE(same->buffer, image.buffer);
    std::unique_ptr<CImage> moved(CImage::create(&image, CLBufferManager::DeviceBuffer, 0));
    EXPECT_TRUE(moved->isFormat(64, 32, 3, 2, true, CLBufferManager::DeviceBuffer)) << "0 keeps the sample size";
    std::unique_ptr<CImage> wider(CImage::create(&image, CLBufferManager::DeviceBuffer, 4));
    EXPECT_TRUE(wider->isFormat(64, 32, 3, 4, true, CLBufferManager::DeviceBuffer));
}

} // namespace
