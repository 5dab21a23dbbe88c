// The engine call pattern: creator policy, executor and implementor around a
// small test command that inverts the source into the result.
#include "../HDRAppTestSupport.h"

#include "app/run/ConstDataCommandCreatorPolicy.h"
#include "app/base/HDRException.h"
#include "app/images/HDRImage.h"
#include "app/run/ImageEngineExecutor.h"
#include "app/tasks/LocalPointerQListWrapper.h"
#include "engine/base/DataRowIterator.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using hdrtest::RecordingDelegate;

struct InvertOptions
{
    enum Mode { Invert, Fail, Throw, CancelInside };
    Mode mode = Invert;
};

int g_liveCommands = 0;

// result = max − source; reports 50 % half-way.
template <typename T>
class InvertCommand : public HDREngine::BaseCommand<T const>
{
public:
    InvertCommand(HDREngine::BaseData<T const>* source, HDREngine::BaseData<T>* result) : m_source(source), m_result(result)
    {
        ++g_liveCommands;
    }
    ~InvertCommand() override { --g_liveCommands; }

    bool doImpl() override
    {
        if (mode == InvertOptions::Throw)
            throw std::bad_alloc();
        if (mode == InvertOptions::Fail)
            return false;
        m_result->copy(m_source, false);
        if (!this->reportProgress(50) || this->isStopped())
            return false;
        if (mode == InvertOptions::CancelInside)
            cancelInside->cancelled = true;
        for (int y = 0; y < m_result->height(); ++y) {
            HDREngine::DataRowIterator<T> row(*m_result, y, 0);
            T* values = row.checkedSpan(m_result->width() * 3);
            for (int i = 0; i < m_result->width() * 3; ++i)
                values[i] = std::numeric_limits<T>::max() - values[i];
        }
        return true;
    }

    InvertOptions::Mode mode = InvertOptions::Invert;
    RecordingDelegate* cancelInside = nullptr;
    HDREngine::BaseData<T const>* m_source;
    HDREngine::BaseData<T>* m_result;
};

RecordingDelegate* g_cancelTarget = nullptr;

template <typename T>
struct InvertConfigPolicy
{
    typedef InvertOptions OptionsType;
    static void config(InvertCommand<T>& command, InvertOptions const& options)
    {
        command.mode = options.mode;
        command.cancelInside = g_cancelTarget;
    }
};

// The engine entry of the pattern: choose the sample type, run, return the result.
HDRImage invert(HDRImage const& source, InvertOptions const* options, ProgressDelegate* delegate)
{
    HDRImage result;
    if (source.isHDRImage()) {
        ConstDataCommandCreatorPolicy<unsigned short, InvertCommand<unsigned short>, InvertConfigPolicy<unsigned short>>
            policy(&source, &result, options);
        ImageEngineExecutor::exec<unsigned short const>(&policy, delegate);
    } else {
        ConstDataCommandCreatorPolicy<unsigned char, InvertCommand<unsigned char>, InvertConfigPolicy<unsigned char>>
            policy(&source, &result, options);
        ImageEngineExecutor::exec<unsigned char const>(&policy, delegate);
    }
    return result;
}

HDRImage filled(int width, int height, HDRImageFormat format)
{
    HDRImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < image.imageRawSize().width(); ++i)
            image.scanLine(y)[i] = static_cast<unsigned char>(y * 16 + i);
    return image;
}

TEST(ImageEngineExecutor, ResultHasTheSourceShapeAndTheSourceIsUntouched)
{
    for (HDRImageFormat format : {Format8Bit, Format16Bit}) {
        HDRImage source = filled(5, 3, format);
        source.sharedAttributes()->m_filePath = "/a.tif";
        const QByteArray before(reinterpret_cast<const char*>(source.constBits()),
                                int(source.imageData().stride() * 3));
        RecordingDelegate delegate;
        const HDRImage result = invert(source, nullptr, &delegate);
        EXPECT_EQ(result.format(), unsigned(format));
        EXPECT_EQ(result.imageSize(), QSize(5, 3));
        EXPECT_EQ(result.getFilePath(), "/a.tif");
        EXPECT_NE(result.constBits(), source.constBits());
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(source.constBits()), before.size()), before);
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < result.imageRawSize().width(); ++i) {
                const unsigned char expected = format == Format8Bit ? static_cast<unsigned char>(255 - source.constScanLine(y)[i])
                                                                    : static_cast<unsigned char>(~source.constScanLine(y)[i]);
                ASSERT_EQ(result.constScanLine(y)[i], expected);
            }
        EXPECT_EQ(delegate.kinds(), "SPF");
        EXPECT_EQ(delegate.calls.back().value, 50);
        EXPECT_EQ(g_liveCommands, 0);
    }
}

TEST(ImageEngineExecutor, FailuresAndCancellation)
{
    const HDRImage source = filled(4, 2, Format8Bit);
    struct Case
    {
        InvertOptions::Mode mode;
        bool cancelledBefore;
        bool withDelegate;
        QString failure;
        QString reports;
    };
    const Case cases[] = {
        {InvertOptions::Fail, false, true, "Unknown exception", "S"},
        {InvertOptions::Fail, false, false, "Unknown exception", ""},
        {InvertOptions::Fail, true, true, "cancelled", ""},
        {InvertOptions::Invert, true, true, "cancelled", ""},
        {InvertOptions::CancelInside, false, true, "cancelled", "SP"},  // no finish report
        {InvertOptions::Throw, false, true, "bad_alloc", "S"},
    };
    for (const Case& c : cases) {
        RecordingDelegate delegate;
        delegate.cancelled = c.cancelledBefore;
        g_cancelTarget = &delegate;
        InvertOptions options;
        options.mode = c.mode;
        QString failure = "none";
        try {
            invert(source, &options, c.withDelegate ? &delegate : nullptr);
        } catch (CancellationException const&) {
            failure = "cancelled";
        } catch (HDRException const& e) {
            failure = e.message();
        } catch (std::bad_alloc const&) {
            failure = "bad_alloc";
        }
        g_cancelTarget = nullptr;
        EXPECT_EQ(failure, c.failure) << int(c.mode);
        EXPECT_EQ(delegate.kinds(), c.reports) << int(c.mode);
        EXPECT_EQ(g_liveCommands, 0);
    }
}

TEST(ConstDataCommandCreatorPolicy, WrappersBorrowTheImagesPixels)
{
    HDRImage source = filled(6, 2, Format16Bit);
    HDRImage result;
    InvertOptions options;
    {
        ConstDataCommandCreatorPolicy<unsigned short, InvertCommand<unsigned short>, InvertConfigPolicy<unsigned short>>
            policy(&source, &result, &options);
        std::unique_ptr<InvertCommand<unsigned short>> command(policy.create());
        EXPECT_EQ(static_cast<const void*>(policy.sourceData()->data()), source.constBits());
        EXPECT_EQ(static_cast<void*>(policy.resultData()->data()), result.bits());
        EXPECT_FALSE(policy.resultData()->ownsData());
        EXPECT_EQ(policy.resultData()->stride() * 2, int(result.imageData().stride()));
    }
    EXPECT_FALSE(result.isNull());  // the pixels stay with the image

    // A copy that reports a geometry larger than its own buffer is refused.
    HDRImage stale = source;
    source.realloc(12, 4, Format16Bit);
    EXPECT_EQ(hdrtest::failureOf([&] { invert(stale, nullptr, nullptr); }), "image geometry exceeds its pixel buffer");
}

TEST(LocalPointerQListWrapper, DeletesItsElements)
{
    static int destroyed = 0;
    struct Counted : HDREngine::BaseData<unsigned char>
    {
        ~Counted() override { ++destroyed; }
    };
    {
        Private::LocalPointerQListWrapper<HDREngine::BaseData<unsigned char>*> list;
        list << new Counted << new Counted;
        list.first()->create(4, 4, 3, true);  // an owned buffer, freed with its record
    }
    EXPECT_EQ(destroyed, 2);
}

} // namespace
