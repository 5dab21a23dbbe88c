#include "ui/viewer/panels/DSModel.h"

#include "cameras/base/CameraReader.h"
#include "cameras/base/UnCompressedRawDataAsset.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/VersionAllocator.h"
#include "library/versions/VersionAsset.h"
#include "tasks/threads/AutoUser.h"

#include <QDebug>
#include <QProgressDialog>

#include <algorithm>
#include <vector>

namespace {

// Where the red photosite sits in each 2 x 2 cell.
struct RedPlace
{
    int row = 0;
    int col = 0;
};

RedPlace redPlace(CameraReader& reader)
{
    // The readers of mosaic files give the green of the green-red row; the
    // red photosite is the other one of that row.
    if ((reader.grx == 0 || reader.grx == 1) && (reader.gry == 0 || reader.gry == 1))
        return {reader.gry, 1 - reader.grx};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            if (reader.cfaFilters != 0 && reader.getRawRGB(r, c) == 0)
                return {r, c};
    return {};
}

} // namespace

DSModel::Area DSModel::area(int width, int height, bool center)
{
    Area a;
    if (!center) {
        a.width = width;
        a.height = height;
        return a;
    }
    const auto floor4 = [](int v) { return v < 0 ? 0 : v - v % 4; };
    const auto ceil4 = [](int v) { return (v + 3) / 4 * 4; };
    a.colStart = floor4(width / 2 - width / 4);
    a.width = ceil4(width / 4);
    a.height = ceil4(height / 4);
    a.rowStart = a.colStart + a.height <= height ? a.colStart : floor4(height / 2 - height / 4);
    return a;
}

DSModel::DSModel(QObject* parent) : QAbstractTableModel(parent) {}

QStringList DSModel::columnNames()
{
    return {tr("Min"), tr("Max"), tr("Med"), tr("Avg")};
}

QStringList DSModel::rowNames()
{
    return {tr("R1"), tr("G1"), tr("G2"), tr("B1"), tr("G*"), tr("ALL")};
}

int DSModel::rowCount(const QModelIndex&) const
{
    return kSets;
}

int DSModel::columnCount(const QModelIndex&) const
{
    return kMeasures;
}

QVariant DSModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= kSets || index.column() >= kMeasures)
        return QVariant();
    return int(value(index.row(), index.column()));
}

QVariant DSModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    const QStringList names = orientation == Qt::Horizontal ? columnNames() : rowNames();
    return names.value(section);
}

void DSModel::setVersion(AssetPtr<VersionAsset> version)
{
    m_version = std::move(version);
}

void DSModel::fillRow(const std::vector<quint32>& histogram, quint64 n, int row)
{
    std::array<quint16, kMeasures>& cells = m_table[size_t(row)];
    if (n == 0) {
        cells.fill(0);
        return;
    }
    int minimum = -1, maximum = 0, median = 0;
    quint64 sum = 0, seen = 0;
    const quint64 middle = n / 2;
    bool medianFound = false;
    for (int v = 0; v < 65536; ++v) {
        const quint32 count = histogram[size_t(v)];
        if (count == 0)
            continue;
        if (minimum < 0)
            minimum = v;
        maximum = v;
        sum += quint64(v) * count;
        seen += count;
        if (!medianFound && seen > middle) {
            median = v;
            medianFound = true;
        }
    }
    // Deeper data than 14 bits would need a left shift: it stays as read.
    const int shift = std::max(0, 14 - m_bitDepth);
    cells = {quint16(minimum >> shift), quint16(maximum >> shift), quint16(median >> shift),
             quint16((sum / n) >> shift)};
}

void DSModel::calculate(QVector<unsigned short>& samples, int row)
{
    if (row < 0 || row >= kSets)
        return;
    std::vector<quint32> histogram(65536, 0);
    for (unsigned short s : qAsConst(samples))
        ++histogram[s];
    fillRow(histogram, quint64(samples.size()), row);
}

bool DSModel::calculate(bool center, DbID id, QProgressDialog* progress, int base)
{
    AssetPtr<VersionAsset> version = m_version;
    if (id.isComplete()) {
        const BaseAssetPtr found = VersionAllocator::instance()->findAsset(id);
        version = AssetPtr<VersionAsset>(dynamic_cast<VersionAsset*>(found.get()));
    }
    if (!version) {
        qDebug("DSModel::calculate() - no version to measure");
        return false;
    }
    AutoUser user;
    if (version->waitBlock(user) != 0)
        return false;
    const AssetPtr<ImageMasterAsset> master(version->imageMaster());
    if (!master || master->waitBlock(user) != 0) {
        qDebug("DSModel::calculate() - the version has no image master");
        return false;
    }
    const AssetPtr<CameraReaderAsset> readerAsset = master->cameraReaderAsset();
    if (!readerAsset || readerAsset->waitBlock(user) != 0 || !readerAsset->reader) {
        qDebug("DSModel::calculate() - the version has no camera reader");
        return false;
    }
    CameraReader& reader = *readerAsset->reader;

    // Decoded again, so that the current raw-decoding switches apply.
    const AssetPtr<UnCompressedRawDataAsset> raw = master->unCompressedRawDataAsset();
    raw->invalidate();
    AutoUser rawUser;
    if (raw->waitBlock(rawUser) != 0) {
        qDebug("DSModel::calculate() - the raw data did not decode");
        rawUser.clear();
        raw->invalidate();
        return false;
    }
    const int width = reader.rawWidth;
    const int height = reader.rawHeight;
    if (reader.dataFormat != 0 || width <= 0 || height <= 0 ||
        raw->samples.size() < quint64(width) * quint64(height)) {
        qDebug("DSModel::calculate() - no mosaic of %dx%d photosites to measure", width, height);
        rawUser.clear();
        raw->invalidate();
        return false;
    }
    m_bitDepth = raw->sampleBits;
    const RedPlace red = redPlace(reader);
    const Area a = area(width, height, center);

    beginResetModel();
    if (a.width < 2 || a.height < 2) {
        qDebug("DSModel::calculate() - an area of %dx%d photosites is too small to measure", a.width, a.height);
        for (auto& cells : m_table)
            cells.fill(0);
    } else {
        // One pass over the area fills a histogram per set: the same
        // statistics as sorting each set, without the sort.
        std::vector<std::vector<quint32>> histograms(kSets, std::vector<quint32>(65536, 0));
        std::array<quint64, kSets> counts{};
        const int rowEnd = std::min(height, a.rowStart + a.height);
        const int colEnd = std::min(width, a.colStart + a.width);
        std::vector<quint16> line(size_t(std::max(0, colEnd - a.colStart)));
        TBufferedPointer<unsigned short> view(raw->samples);
        for (int y = a.rowStart; y < rowEnd; ++y) {
            const quint64 at = quint64(y) * quint64(width) + quint64(a.colStart);
            view.increment(qint64(at) - qint64(view.tell()));
            view.read(line.data(), line.size());
            // The cell's colour: 0 red, 1 green of red rows, 2 green of blue
            // rows, 3 blue.
            const bool redRow = ((y - a.rowStart) & 1) == red.row;
            for (size_t i = 0; i < line.size(); ++i) {
                const int x = a.colStart + int(i);
                const bool redCol = ((x - a.colStart) & 1) == red.col;
                const int set = redRow ? (redCol ? 0 : 1) : (redCol ? 2 : 3);
                const quint16 s = line[i];
                ++histograms[size_t(set)][s];
                ++histograms[5][s];
                if (set == 1 || set == 2)
                    ++histograms[4][s];
                ++counts[size_t(set)];
            }
        }
        counts[4] = counts[1] + counts[2];
        counts[5] = counts[0] + counts[1] + counts[2] + counts[3];
        for (int set = 0; set < kSets; ++set) {
            fillRow(histograms[size_t(set)], counts[size_t(set)], set);
            if (progress && set < 5)
                progress->setValue(base + set + 1);
        }
    }
    endResetModel();
    rawUser.clear();
    // The next rendering decodes with the switches current then.
    raw->invalidate();
    return true;
}
