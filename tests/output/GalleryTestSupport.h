// A gallery folder under a temporary folder, a user folder holding the
// shipped support files, the global state and a rename engine, and fake
// metadata answers for the image about to be added.
#pragma once

#include "common/TestSupport.h"

#include "core/state/Globals.h"
#include "library/output/Rename.h"
#include "library/output/OutputFormat.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using GalleryLog = testsupport::LogCapture;

class GalleryFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A gallery output into the gallery folder for `imageFile`.
    GalleryOutputFormat output(const QString& imageFile) const;
    // Adds `imageFile` with the given metadata title and caption (empty: none).
    bool add(const QString& imageFile, const QString& title = QString(), const QString& caption = QString());
    bool add(GalleryOutputFormat& gallery, const QString& title = QString(), const QString& caption = QString());

    QString galleryPath(const QString& relative) const { return m_gallery + relative; }
    QString text(const QString& relative) const;
    // The index's entry lines, in order.
    QStringList entries() const;

    QTemporaryDir m_dir;
    QString m_gallery; // ends with "/"
    QString m_user;
    std::unique_ptr<Globals> m_state;
    std::unique_ptr<Rename> m_engine;
    QString m_title;
    QString m_caption;
};

// The five strings of an entry line, decoded as a script would read them.
QStringList decodeEntry(const QString& line);
