// K-means clustering of fixed-size vectors with fixed capacities. Means not
// given by the caller are drawn at random inside the vectors' bounding box,
// from a generator whose state carries over between runs.
#pragma once

#include <vector>

class CKMeans
{
public:
    CKMeans(int vectors, int means, int dimensions);
    CKMeans(CKMeans const& other);
    CKMeans& operator=(CKMeans const& other);
    virtual ~CKMeans();

    virtual int getNVectorsMax() const { return m_vectorsMax; }
    virtual int getNVectorsActual() const { return m_vectorCount; }
    virtual int getNMeansMax() const { return m_meansMax; }
    virtual int getNMeansActual() const { return m_meanCount; }
    virtual int getNDimensions() const { return m_dimensions; }
    // Copy one (or n consecutive) vectors / means into the next free slots;
    // items beyond the capacity are ignored.
    virtual void addNewVector(double const* v);
    virtual void addNewVectors(int n, double const* v);
    virtual void addNewMean(double const* m);
    virtual void addNewMeans(int n, double const* m);
    // Fills the missing means, then alternates assignment and averaging at
    // most 50 times, until no mean coordinate moves by eps or more.
    virtual void runKMeans(double eps);
    virtual void getMean(int i, double* out) const;
    virtual void getVector(int i, double* out) const;
    // The mean of vector i, -1 for an index that is not an added vector.
    virtual int getMeanID(int i) const;
    virtual int getNUsedMeans() const;

    double* getVectorPtr(int i);
    double* getMeanPtr(int i);
    void generateMissingMeans();
    // Nearest mean by squared distance; the lower index wins ties.
    void assignMeansToVectors();
    // Averages each mean's vectors; returns the largest coordinate change.
    double computeNewMeans();

private:
    int m_vectorsMax;
    int m_meansMax;
    int m_dimensions;
    std::vector<double> m_means;
    std::vector<double> m_vectors;
    std::vector<int> m_assignment;
    int m_vectorCount = 0;
    int m_meanCount = 0;
    long m_seed;
};
