// The main program's one exception type: thrown by value, caught by
// reference where the failure can be recovered from.
#pragma once

#include <QString>

class BError
{
public:
    enum eType : int {
        eGeneric = -1,
        eNullLayer = 1001,
        eNullOptionList = 1002,
        eNullImage = 1003,
        eNullCameraReader = 1004,
        eNullColorTables = 1005,
        eMissingProfile = 1006,
        eTransformFailed = 1007,
        eMissingTransform = 1008,
        eBadFileType = 1009,
        eNullRegion = 1011,
        eMissingStatistics = 1012,
        eCancelled = 1013,
        eCorruptData = 1014,
        eReadError = 1019,
        eDecoderTableOverflow = 1021,
        eInvalidImageSize = 1022,
        eNullStack = 1023,
        eStatisticsMismatch = 1024,
        eOperationCancelled = 1025,
        eDngVersion = 1026,
        eDngNoRawIfd = 1027,
        eCfaLayout = 1028,
        eCfaPattern = 1029,
        eThumbnailError = 1030,
        eUnsupported = 1031,
        eOldTileList = 1032,
        eInvalidDrop = 1034,
        eOpenFailed = 1035,
        eTiffOpenFailed = 1036,
        eTiffWriteFailed = 1037,
        eProfilerError = 1041,
        eMetadataError = 1043,
        eNoDbConnection = 1044,
        eLibraryNotLoaded = 1045,
        // A catalog write found its disk full: the transaction was rolled
        // back and the files are whole; the program goes on.
        eDiskFull = 1046,
    };

    BError(QString message, eType type, QString file, int line);
    virtual ~BError();

    virtual QString errorMessage() const;
    // Writes errorMessage() to the debug channel, so it reaches the log.
    virtual void printMessage() const;
    virtual QString message() const;
    virtual QString file() const;
    virtual int line() const;
    virtual eType type() const;

private:
    QString m_message;
    eType m_type;
    QString m_file;
    int m_line;
};

// Throws a BError carrying the throw site's file and line.
#define THROW_BERROR(message, type) throw BError((message), (type), QStringLiteral(__FILE__), __LINE__)
