// The table of the raw statistics panel: for each colour of the 2 x 2
// filter pattern, both greens together and all photosites, the minimum,
// maximum, median and average sensor value of a version's raw data, decoded
// again with the current raw-decoding switches. Values are shown on the
// 14-bit scale whatever the sensor's depth (deeper data is left as it is).
#pragma once

#include "core/base/DbID.h"
#include "tasks/assets/AssetPtr.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

#include <array>

class QProgressDialog;
class VersionAsset;

class DSModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int kSets = 6;
    static constexpr int kMeasures = 4;

    // The part of the sensor that is measured: columns colStart to
    // colStart + width - 1, rows rowStart to rowStart + height - 1.
    struct Area
    {
        int rowStart = 0;
        int colStart = 0;
        int width = 0;
        int height = 0;
    };
    // The whole sensor, or with `center` a band of a quarter of each side
    // near the middle. Rows start where the columns do while that band fits
    // the height; on sensors wider than about three times their height they
    // start a quarter down instead, so the band never leaves the data.
    static Area area(int width, int height, bool center);

    explicit DSModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setVersion(AssetPtr<VersionAsset> version);
    AssetPtr<VersionAsset> version() const { return m_version; }

    // Measures the version with this id (the model's own for a null id).
    // False, with the table unchanged and a log line, when there is nothing
    // to measure: no version, no camera reader, no decoded mosaic; an area
    // under 2 x 2 photosites fills zeros.
    bool calculate(bool center, DbID id, QProgressDialog* progress, int base);
    // Fills table row `row` from the samples (reordered in place).
    void calculate(QVector<unsigned short>& samples, int row);

    quint16 value(int row, int column) const { return m_table[size_t(row)][size_t(column)]; }
    int bitDepth() const { return m_bitDepth; }

    static QStringList columnNames();
    static QStringList rowNames();

private:
    // Min, max, median (the upper middle sample) and average of a histogram
    // of n samples into `row`.
    void fillRow(const std::vector<quint32>& histogram, quint64 n, int row);

    AssetPtr<VersionAsset> m_version;
    std::array<std::array<quint16, kMeasures>, kSets> m_table{};
    int m_bitDepth = 12;
};
