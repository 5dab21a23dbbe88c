// The compose command: aligned exposures (shortest first) become a radiance
// map and, in mode 0, a base layer (the base-10 logarithm of the radiance's
// intensity through the fast bilateral filter) for the tone mapping.
#pragma once

#include "engine/base/BaseCommand.h"
#include "engine/kernels/ComposeData.h"
#include "engine/base/HDRGeometry.h"
#include "engine/geometry/ImageFilter.h"
#include "engine/geometry/ImageResample.h"
#include "engine/geometry/ImageUtils.h"
#include "engine/kernels/RecoverHDRI.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace HDREngine {

struct SCoreHDRComposeConfig
{
    float fStop = 1.0f;              // EV between exposures when times are unknown
    wchar_t ccfFile[260] = {};       // absolute path of the camera curve file
    HDRRect<int> cropRect{0, 0, 0, 0};
    HDRRect<int> composeRect{0, 0, 0, 0};  // requested output size
};

// In place, every sample of a 1- to 3-channel float image: 0 log10 (0 for
// x <= 0), 1 ten to the x, 2 ln (0 for x <= 0), 3 e to the x.
bool logExpArray(BaseData<float>* data, int mode);

// The mean over rows of M (x / M)^(1 / gamma), M the largest sample.
bool gammaAndCalcMean(BaseData<float> const* data, float gamma, float& mean);

template <typename T>
class ComposeCommand;

template <typename T>
class ComposeCommand<T const> : public BaseCommand<T const>
{
public:
    enum ComposeMode { RadianceAndBase = 0, RadianceOnly = 1, Unsupported = 2 };
    enum LogExpMode { Log10 = 0, Exp10 = 1, LogE = 2, ExpE = 3 };

    ComposeCommand(ComposeData<float>** radianceSlot, ComposeData<float>** baseSlot)
        : m_radianceSlot(radianceSlot), m_baseSlot(baseSlot)
    {
    }

    // The image list holds read-only ComposeData records.
    bool doImpl() override { return composeToHDRImage(m_config, m_radianceSlot, m_baseSlot, m_rect, RadianceAndBase); }

    bool composeToHDRImage(SCoreHDRComposeConfig& config, ComposeData<float>** radianceSlot,
                           ComposeData<float>** baseSlot, HDRRect<int> rect, int mode);
    bool getPartialImages(std::vector<std::unique_ptr<ComposeData<T>>>& out, SCoreHDRComposeConfig const& config);
    bool composeHDRImage(std::vector<ComposeData<T>*> const& sources,
                         std::vector<BaseData<unsigned char>*> const* masks, HDRRect<int> rect,
                         CExposureHistograms<T> const* histograms, wchar_t const* ccfPath,
                         ComposeData<float>** radianceSlot, ComposeData<float>** baseSlot, int mode);

    ComposeData<T const>* source(std::size_t i) const
    {
        return static_cast<ComposeData<T const>*>(this->imageList()[i]);
    }

    SCoreHDRComposeConfig m_config;
    HDRRect<int> m_rect{0, 0, 0, 0};

private:
    ComposeData<float>** m_radianceSlot;
    ComposeData<float>** m_baseSlot;
};

template <typename T>
bool ComposeCommand<T const>::composeToHDRImage(SCoreHDRComposeConfig& config, ComposeData<float>** radianceSlot,
                                                ComposeData<float>** baseSlot, HDRRect<int> rect, int mode)
{
    if (!radianceSlot || !baseSlot)
        return false;
    HDR_ENGINE_CHECK(mode != Unsupported, "!\"Unsupport compose mode\"");
    const std::size_t n = this->imageList().size();
    if (n == 0)
        return false;
    // Unknown times: a geometric series ending at 1/1000 s.
    std::vector<float> times(n);
    bool unknown = false;
    for (std::size_t k = 0; k < n; ++k)
        unknown = unknown || source(k)->m_exposureTime == -1;
    if (unknown) {
        const double step = (config.fStop >= 0.1f && config.fStop <= 10.0f) ? double(config.fStop) : 1.0;
        double t = 0.001;
        times[n - 1] = float(t);
        for (std::size_t k = n - 1; k-- > 0;) {
            t = t * std::pow(2.0, -step);
            times[k] = float(t);
        }
    } else {
        for (std::size_t k = 0; k < n; ++k)
            times[k] = source(k)->m_exposureTime;
    }
    std::vector<BaseData<unsigned char>*> masks;
    bool anyMask = false;
    for (std::size_t k = 0; k < n; ++k) {
        masks.push_back(source(k)->m_removeMask);
        masks.push_back(source(k)->m_addMask);
        anyMask = anyMask || source(k)->m_removeMask || source(k)->m_addMask;
    }
    const int width = source(0)->width();
    const int height = source(0)->height();
    const HDRRect<int> whole{0, 0, width, height};
    const HDRRect<int> defaultRect = anyMask ? whole : HDRRect<int>{0, 0, 0, 0};
    if (config.cropRect.isEmpty())
        config.cropRect = whole;
    if (config.composeRect.isEmpty())
        config.composeRect = whole;
    if (rect.isEmpty())
        rect = defaultRect;

    std::vector<std::unique_ptr<ComposeData<T>>> chosen;
    std::unique_ptr<ComposeData<T>[]> reduced;
    std::vector<std::uint32_t> bins;
    std::unique_ptr<CExposureHistograms<T>> histograms;
    if (rect.isEmpty() && config.composeRect.width() <= 4000 && config.composeRect.height() <= 4000) {
        if (!getPartialImages(chosen, config))
            return false;
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            ComposeData<T const> const* s = source(k);
            chosen.emplace_back(new ComposeData<T>(const_cast<T*>(s->data()), s->width(), s->height(),
                                                   s->colorCount(), false));
        }
        if (!rect.isEmpty()) {
            std::vector<BaseData<T const>*> views(this->imageList().begin(), this->imageList().end());
            ComposeData<T>* outputs = new ComposeData<T>[n];
            if (!ImageUtils::resizeLDRs<ComposeData<T>, T, T const>(outputs, views))
                return false;  // resizeLDRs freed the outputs
            reduced.reset(outputs);
            bins.assign(3 * 256 * n, 0);
            histograms.reset(new CExposureHistograms<T>{int(n), bins.data(), bins.data() + 256 * n,
                                                        bins.data() + 512 * n});
            std::vector<BaseData<T>*> reducedViews;
            for (std::size_t k = 0; k < n; ++k)
                reducedViews.push_back(&reduced[k]);
            histograms->CalculateLDRHistograms(reducedViews);
        }
    }
    std::vector<ComposeData<T>*> sources;
    for (std::size_t k = 0; k < n; ++k) {
        chosen[k]->m_exposureTime = times[k];
        chosen[k]->m_mean = 0;
        chosen[k]->m_removeMask = source(k)->m_removeMask;
        chosen[k]->m_addMask = source(k)->m_addMask;
        sources.push_back(chosen[k].get());
    }
    return composeHDRImage(sources, anyMask ? &masks : nullptr, rect, histograms.get(), config.ccfFile, radianceSlot,
                           baseSlot, mode);
}

template <typename T>
bool ComposeCommand<T const>::getPartialImages(std::vector<std::unique_ptr<ComposeData<T>>>& out,
                                               SCoreHDRComposeConfig const& config)
{
    const std::size_t n = this->imageList().size();
    HDR_ENGINE_CHECK(config.cropRect.width() >= source(0)->width() && config.cropRect.height() >= source(0)->height(),
                     "!\"Unsupport needcrop by now!\"");
    const int width = config.composeRect.width();
    const int height = config.composeRect.height();
    ImageResample<T> resample;
    out.clear();
    for (std::size_t k = 0; k < n; ++k) {
        ComposeData<T const> const& s = *source(k);
        out.emplace_back(new ComposeData<T>());
        out.back()->create(width, height, s.colorCount(), true);
        const HDRRect<int> to{0, 0, width, height};
        const HDRRect<double> from{0, 0, double(s.width()), double(s.height())};
        if (!resample.ioResampleWeightedAverage(*out.back(), static_cast<BaseData<T const> const&>(s), to, from)) {
            out.clear();
            return false;
        }
    }
    return true;
}

template <typename T>
bool ComposeCommand<T const>::composeHDRImage(std::vector<ComposeData<T>*> const& sources,
                                              std::vector<BaseData<unsigned char>*> const* masks, HDRRect<int> rect,
                                              CExposureHistograms<T> const* histograms, wchar_t const* ccfPath,
                                              ComposeData<float>** radianceSlot, ComposeData<float>** baseSlot,
                                              int mode)
{
    HDR_ENGINE_CHECK(mode != Unsupported, "!\"Unsupport compose mode\"");
    if (sources.empty() || !radianceSlot || !baseSlot)
        return false;
    auto* radiance = new ComposeData<float>();
    *radianceSlot = radiance;
    radiance->create(sources[0]->width(), sources[0]->height(), 3, true);
    radiance->m_exposureTime = -1;
    radiance->m_mean = 0;
    if (!this->reportProgress(0) || this->isStopped() || !ccfPath || !*ccfPath)
        return false;
    CwRecoverHDRI recover;
    if (!recover.readCameraCurveW(ccfPath))
        return false;
    if (!this->reportProgress(34) || this->isStopped())
        return false;
    const bool recovered = rect.isEmpty()
                               ? recover.constructHDRI<T>(radiance, sources, nullptr, nullptr, nullptr)
                               : recover.constructHDRI<T>(radiance, sources, &rect, histograms, masks);
    if (!recovered)
        return false;
    if (!this->reportProgress(57) || this->isStopped())
        return false;
    float mean = 0;
    if (!gammaAndCalcMean(radiance, 2.25f, mean))
        return false;
    radiance->m_mean = mean;
    if (!this->reportProgress(99) || this->isStopped())
        return false;
    if (mode == RadianceAndBase) {
        auto* base = new ComposeData<float>();
        *baseSlot = base;
        base->create(radiance->width(), radiance->height(), 1, true);
        base->m_exposureTime = -1;
        base->m_mean = 0;
        ImageFilter filter;
        if (!ImageUtils::getIntensityImage(base, radiance) || !logExpArray(base, Log10) ||
            !filter.fastBilaterFilter(base, 0.4f))
            return false;
    }
    return this->reportProgress(100) && !this->isStopped();
}

} // namespace HDREngine
