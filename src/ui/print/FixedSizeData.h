// The named print sizes the fixed-size page format offers, read from the
// user data folder's "locale/<language>/printFixedSizes.txt": one size a
// line, "name|unit|width|height", the unit "MM" for millimetres and anything
// else for inches.
#pragma once

#include <QList>
#include <QString>

struct FixedSizeData
{
    enum sizeUnits : qint32 { eInches = 0, eMillimetres = 1 };

    QString name;
    sizeUnits units = eInches;
    double width = 2;
    double height = 3;

    // Reads one line; false, with the entry unchanged, for fewer than four
    // "|"-separated parts. A width or height that is no number reads as 0.
    bool fromString(QString& line);
};

class FixedSizeDataController
{
public:
    FixedSizeDataController() = default;
    FixedSizeDataController(const FixedSizeDataController&) = delete;
    FixedSizeDataController& operator=(const FixedSizeDataController&) = delete;
    ~FixedSizeDataController();

    // The current language's file.
    static QString sizesFile();
    // Replaces the list with the file's sizes; false when there is no
    // readable file. A file without a good line is still read (true).
    bool loadData();
    // The first size named exactly `name`; null when none is.
    FixedSizeData* findByName(const QString& name) const;
    const QList<FixedSizeData*>& sizes() const { return m_sizes; }

private:
    void clear();

    QList<FixedSizeData*> m_sizes;
};
