// A catalog in a temporary folder with an image folder beside it, and image
// masters for real files written there (camera JPEGs, DNGs from the camera
// tests' writer, maker RAW files), run by the real task manager.
#pragma once

#include "core/base/DbID.h"
#include "image/IoDataAsset.h"
#include "library/versions/ImageMasterAsset.h"
#include "tasks/threads/AutoUser.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Master = AssetPtr<ImageMasterAsset>;

class MasterFileFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Where the camera JPEGs of the metadata samples package lie.
    static QString sample(const QString& name);

    // Writes (or copies) a file into the image folder; its full path.
    QString writeFile(const QString& name, const QByteArray& bytes);
    QString copySample(const QString& sampleName, const QString& name);
    QString imagePath(const QString& name) const;

    // The master of a file in the image folder, run to valid.
    Master master(const QString& name);
    // The id of the folder asset (its Paths row) of a disk folder of the
    // catalog, run to valid; incomplete when it could not be had.
    static DbID folderOf(const QString& path, unsigned long long catalog);

    // Waits for the asset; 0 or the error its run completed with.
    static int wait(const BaseAssetPtr& asset)
    {
        AutoUser user;
        return asset->waitBlock(user);
    }

    // The bytes an embedded JPEG asset holds.
    static QByteArray bytesOf(IoDataAsset& asset);

    // One number from the catalog, e.g. a row count.
    qint64 scalar(const QString& sql);
    void exec(const QString& sql);

    QTemporaryDir m_dir;
    unsigned long long m_catalog = 0;
    QString m_images;
    DbID m_folder;
};
