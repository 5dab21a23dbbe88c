#include "primitives/CKMeans.h"
#include "primitives/CRandomMinStd.h"
#include "primitives/RowThreads.h"

#include <algorithm>
#include <cmath>

CKMeans::CKMeans(int vectors, int means, int dimensions)
    : m_vectorsMax(std::max(0, vectors)), m_meansMax(std::max(0, means)), m_dimensions(std::max(0, dimensions)),
      m_means(size_t(m_meansMax) * m_dimensions), m_vectors(size_t(m_vectorsMax) * m_dimensions),
      m_assignment(size_t(m_vectorsMax), 0), m_seed(long(vectors) + means + dimensions)
{
}

CKMeans::CKMeans(CKMeans const& other) = default;
CKMeans& CKMeans::operator=(CKMeans const& other) = default;
CKMeans::~CKMeans() = default;

void CKMeans::addNewVector(double const* v)
{
    if (m_vectorCount >= m_vectorsMax)
        return;
    std::copy(v, v + m_dimensions, m_vectors.begin() + size_t(m_vectorCount) * m_dimensions);
    ++m_vectorCount;
}

void CKMeans::addNewVectors(int n, double const* v)
{
    for (int i = 0; i < n; ++i)
        addNewVector(v + size_t(i) * m_dimensions);
}

void CKMeans::addNewMean(double const* m)
{
    if (m_meanCount >= m_meansMax)
        return;
    std::copy(m, m + m_dimensions, m_means.begin() + size_t(m_meanCount) * m_dimensions);
    ++m_meanCount;
}

void CKMeans::addNewMeans(int n, double const* m)
{
    for (int i = 0; i < n; ++i)
        addNewMean(m + size_t(i) * m_dimensions);
}

void CKMeans::runKMeans(double eps)
{
    if (m_meanCount < m_meansMax)
        generateMissingMeans();
    for (int iteration = 0; iteration < 50; ++iteration) {
        assignMeansToVectors();
        if (computeNewMeans() < eps)
            break;
    }
}

void CKMeans::getMean(int i, double* out) const
{
    if (i < 0 || i >= m_meanCount)
        return;
    std::copy_n(m_means.begin() + size_t(i) * m_dimensions, m_dimensions, out);
}

void CKMeans::getVector(int i, double* out) const
{
    if (i < 0 || i >= m_vectorCount)
        return;
    std::copy_n(m_vectors.begin() + size_t(i) * m_dimensions, m_dimensions, out);
}

int CKMeans::getMeanID(int i) const
{
    return i < 0 || i >= m_vectorCount ? -1 : m_assignment[size_t(i)];
}

int CKMeans::getNUsedMeans() const
{
    std::vector<bool> used(size_t(m_meanCount), false);
    for (int i = 0; i < m_vectorCount; ++i)
        if (m_assignment[size_t(i)] < m_meanCount)
            used[size_t(m_assignment[size_t(i)])] = true;
    return int(std::count(used.begin(), used.end(), true));
}

double* CKMeans::getVectorPtr(int i)
{
    return i < 0 || i >= m_vectorsMax ? nullptr : m_vectors.data() + size_t(i) * m_dimensions;
}

double* CKMeans::getMeanPtr(int i)
{
    return i < 0 || i >= m_meansMax ? nullptr : m_means.data() + size_t(i) * m_dimensions;
}

void CKMeans::generateMissingMeans()
{
    std::vector<double> lo(size_t(m_dimensions), 1e20), hi(size_t(m_dimensions), -1e20);
    for (int i = 0; i < m_vectorCount; ++i)
        for (int d = 0; d < m_dimensions; ++d) {
            const double v = m_vectors[size_t(i) * m_dimensions + d];
            lo[size_t(d)] = std::min(lo[size_t(d)], v);
            hi[size_t(d)] = std::max(hi[size_t(d)], v);
        }
    CRandomMinStd random(m_seed);
    for (; m_meanCount < m_meansMax; ++m_meanCount)
        for (int d = 0; d < m_dimensions; ++d)
            m_means[size_t(m_meanCount) * m_dimensions + d] = random.Get(lo[size_t(d)], hi[size_t(d)]);
    m_seed = random.GetSeed();
}

void CKMeans::assignMeansToVectors()
{
    auto assign = [this](int first, int last) {
        for (int i = first; i < last; ++i) {
            const double* v = m_vectors.data() + size_t(i) * m_dimensions;
            double best = 1e20;
            int bestMean = 0;
            for (int m = 0; m < m_meanCount; ++m) {
                const double* mean = m_means.data() + size_t(m) * m_dimensions;
                double dist = 0;
                for (int d = 0; d < m_dimensions; ++d)
                    dist += (v[d] - mean[d]) * (v[d] - mean[d]);
                if (dist < best) {
                    best = dist;
                    bestMean = m;
                }
            }
            m_assignment[size_t(i)] = bestMean;
        }
    };
    // Each vector's mean stands alone: bands of vectors on the row threads
    // give the same ids for any thread count. Small sets (a small eye's
    // square) are done in place: handing them out costs more than they do.
    if (double(m_vectorCount) * m_meanCount * m_dimensions < 500000.0)
        assign(0, m_vectorCount);
    else
        Primitives::forEachRowBand(m_vectorCount, assign);
}

double CKMeans::computeNewMeans()
{
    std::vector<double> sums(size_t(m_meanCount) * m_dimensions, 0.0);
    std::vector<int> counts(size_t(m_meanCount), 0);
    for (int i = 0; i < m_vectorCount; ++i) {
        const int m = m_assignment[size_t(i)];
        if (m >= m_meanCount)
            continue;
        ++counts[size_t(m)];
        for (int d = 0; d < m_dimensions; ++d)
            sums[size_t(m) * m_dimensions + d] += m_vectors[size_t(i) * m_dimensions + d];
    }
    double change = 0;
    for (int m = 0; m < m_meanCount; ++m) {
        if (counts[size_t(m)] == 0)
            continue;
        const double scale = 1.0 / counts[size_t(m)];
        for (int d = 0; d < m_dimensions; ++d) {
            double& mean = m_means[size_t(m) * m_dimensions + d];
            const double updated = sums[size_t(m) * m_dimensions + d] * scale;
            change = std::max(change, std::fabs(updated - mean));
            mean = updated;
        }
    }
    return change;
}
