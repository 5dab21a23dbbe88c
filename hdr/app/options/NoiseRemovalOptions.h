// The noise removal settings of the fine-tune step, in per cent: the detail
// kept on the three levels of the filter (always set together), the blend of
// the filtered result against the source and the sharpening. Implicitly
// shared: copies share one record under an atomic count and a setter
// detaches first, so the panel can edit its copy while a task holds another.
// Without a record every getter answers the defaults.
#pragma once

#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>

struct NoiseRemovalOptionsData : public QSharedData
{
    double detail[3] = {50.0, 50.0, 50.0};  // fine, middle, coarse level
    double blending = 70.0;
    double sharpening = 0.0;
};

class NoiseRemovalOptions
{
public:
    NoiseRemovalOptions();
    NoiseRemovalOptions(NoiseRemovalOptions const& other);
    NoiseRemovalOptions& operator=(NoiseRemovalOptions const& other);
    ~NoiseRemovalOptions();

    double detail() const;
    // Detail of level 0 (fine), 1 (middle) or 2 (coarse).
    double detail(int level) const;
    double blending() const;
    double sharpening() const;

    // Writes all three levels.
    NoiseRemovalOptions& setDetail(double const& percent);
    NoiseRemovalOptions& setBlending(double const& percent);
    NoiseRemovalOptions& setSharpening(double const& percent);

    NoiseRemovalOptionsData const* data() const { return m_data.constData(); }

private:
    NoiseRemovalOptionsData& record();

    QSharedDataPointer<NoiseRemovalOptionsData> m_data;
};

Q_DECLARE_METATYPE(NoiseRemovalOptions)
