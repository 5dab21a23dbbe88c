// Puts the encoded bytes of a finished OutputAsset into its file, on the io
// resource. The bytes go to a temporary file in the destination folder,
// which is then renamed into place: over the target when the output may
// overwrite, else onto the first free name ("photo_1.jpg" beside an existing
// "photo.jpg"), claimed atomically so that two writers racing for one name
// end with two files. A write that fails leaves no file behind and the old
// file untouched.
#pragma once

#include "tasks/assets/AssetPtr.h"
#include "tasks/store/IoAsset.h"

#include <QString>

#include <atomic>

class OutputAsset;
class QFile;

class OutputWriterAsset : public IoAsset
{
public:
    explicit OutputWriterAsset(const AssetPtr<OutputAsset>& output);
    ~OutputWriterAsset() override;

    AssetPtr<OutputAsset> outputAsset() const;
    TMReturnStatus run() override;
    bool valid() override;

    // Shared with the encoders that write their own file.
    // A new temporary file beside `target`, opened for reading and writing,
    // with the permissions a new file gets; null (logged) when none can be
    // made. The caller owns it.
    static QFile* createTemporary(const QString& target);
    // Moves the finished temporary file to `target`, or with `overwrite`
    // false to the first free name from it (logging a collision). Returns
    // the path written, or an empty string after removing the temporary
    // file.
    static QString claim(const QString& temporary, const QString& target, bool overwrite);

private:
    TMReturnStatus complete(int code);
    std::atomic<bool> m_written{false};
};
