// The default settings files: names from the catalog (rendered and RAW
// cameras, two-word makes and models, reset-all fallbacks, a missing model
// row), the make-and-model text that camera readers and the catalog's EXIF
// rows share (the metadata samples' cameras read back through the real
// readers and browse rows, a make with punctuation, makes that try to leave
// the defaults folder), loading and saving (round trip, no settings in the
// file, empty, malformed and missing files), and the save-as-default states.
#include "VersionFixture.h"

#include "CameraTestSupport.h"
#include "DngTestWriter.h"

#include "cameras/base/CameraReader.h"
#include "catalog/engine/BSqlQuery.h"
#include "core/base/XQString.h"
#include "core/state/Globals.h"
#include "core/base/BError.h"
#include "exif/ExifList.h"
#include "exif/Tiffer.h"
#include "library/versions/CameraReaderAsset.h"
#include "library/versions/DefaultSettingsFiles.h"
#include "library/versions/ExifAsset.h"
#include "options/OptionList.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <memory>

namespace {

class DefaultSettingsFiles : public VersionFixture
{
protected:
    void SetUp() override
    {
        VersionFixture::SetUp();
        m_saved = globals;
        m_globals = std::make_unique<Globals>();
        globals = m_globals.get();
        m_folder = m_dir.path() + QStringLiteral("/defaults/");
        globals->defaultsFolder = BString(m_folder);
        ASSERT_TRUE(QDir().mkpath(m_folder));
    }
    void TearDown() override
    {
        globals = m_saved;
        m_globals.reset();
        VersionFixture::TearDown();
    }
    void touch(const QString& name, const QByteArray& bytes = QByteArray("x"))
    {
        QFile file(m_folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void run(const QString& sql, const QVariantList& values = QVariantList())
    {
        BSqlQuery query(m_catalog, true);
        query.prepare(sql);
        for (const QVariant& value : values)
            query.addBindValue(value);
        ASSERT_TRUE(query.exec()) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }
    // A version of a JPEG master whose row names `camera` as its reader,
    // with the camera's make and model filed as the import files them.
    DbID cameraVersion(const QString& name, const QString& camera, const QString& make, const QString& model)
    {
        writeFile(name, cameratest::makeJpeg(16, 16));
        const Master shot = master(name);
        EXPECT_TRUE(shot);
        if (!shot)
            return DbID();
        const DbID version = addVersionRow(shot);
        run(QStringLiteral("UPDATE Master SET camera = ? WHERE id = ?"), {camera, qint64(shot->id().row())});
        if (!make.isNull())
            fileMakeAndModel(version, make, model);
        return version;
    }
    void fileMakeAndModel(const DbID& version, const QString& make, const QString& model)
    {
        const QString top = QStringLiteral("Root of All Meta;EXIF;Camera Make");
        const QString node = top + QLatin1Char(';') + make;
        for (const QString& path : {top, node})
            run(QStringLiteral("INSERT OR IGNORE INTO MetaData (parent, path, value, type, private, remove) VALUES "
                               "(NULL, ?, ?, '', 0, 0)"),
                {path, path.section(QLatin1Char(';'), -1)});
        run(QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES ((SELECT "
                           "id FROM MetaData WHERE path = ?), ?, ?, 0, 0, 1, 0)"),
            {top, qint64(version.row()), make});
        if (!model.isNull())
            run(QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                               "((SELECT id FROM MetaData WHERE path = ?), ?, ?, 0, 0, 0, 0)"),
                {node, qint64(version.row()), model});
    }
    QString nameOf(const DbID& version, bool reset = false)
    {
        QMap<DbID, BString> names;
        EXPECT_TRUE(reset ? ResetAllSettingsNames({version}, names) : defaultsNames({version}, names));
        return names.value(version).toQString();
    }

    Globals* m_saved = nullptr;
    std::unique_ptr<Globals> m_globals;
    QString m_folder;
};

TEST_F(DefaultSettingsFiles, MakeAndModelTextStaysOneFileName)
{
    struct Case
    {
        QString make;
        QString model;
        const char* key;
    };
    const Case cases[] = {
        {QStringLiteral("Canon Inc"), QStringLiteral("EOS 5D  Mark II"), "Canon_Inc_EOS_5D_Mark_II"},
        {QStringLiteral("  NIKON \t CORPORATION "), QStringLiteral("NIKON D800"), "NIKON_CORPORATION_NIKON_D800"},
        {QStringLiteral("RICOH IMAGING COMPANY, LTD."), QStringLiteral("PENTAX K-1"),
         "RICOH_IMAGING_COMPANY_LTD__PENTAX_K_1"},
        {QStringLiteral("../x"), QStringLiteral(".."), "_x__"},
        {QStringLiteral("a/b"), QStringLiteral("c\\d"), "a_b_c_d"},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("byte"), QStringLiteral("M"), "nul_byte_M"},
        {QStringLiteral("Sören"), QStringLiteral("X"), "S_ren_X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = CameraReader::makeAndModelKey(c.make, c.model);
        EXPECT_EQ(key, QLatin1String(c.key));
        const QFileInfo file(m_folder + QStringLiteral("DefaultRaw") + key + QStringLiteral(".xmp"));
        EXPECT_EQ(file.absolutePath() + QLatin1Char('/'), QFileInfo(m_folder).absoluteFilePath());
    }
}

TEST_F(DefaultSettingsFiles, NamesFromTheCatalog)
{
    const DbID jpeg = cameraVersion(QStringLiteral("a.jpg"), QStringLiteral("GENERICJPEG"), QString(), QString());
    const DbID tiff = cameraVersion(QStringLiteral("b.jpg"), QStringLiteral("generictiff"), QString(), QString());
    const DbID canon = cameraVersion(QStringLiteral("c.jpg"), QStringLiteral("CanonCR2"), QStringLiteral("Canon Inc"),
                                     QStringLiteral("EOS 5D Mark II"));
    const DbID sony = cameraVersion(QStringLiteral("d.jpg"), QStringLiteral("SonyARW"), QStringLiteral("SONY"),
                                    QStringLiteral("A7"));
    const DbID noModel =
        cameraVersion(QStringLiteral("e.jpg"), QStringLiteral("SonyARW"), QStringLiteral("SONY"), QString());
    ASSERT_TRUE(jpeg.isComplete() && canon.isComplete() && noModel.isComplete());

    // The camera's own file only where it exists; "DefaultRaw.xmp" without
    // looking.
    EXPECT_EQ(nameOf(canon), QStringLiteral("DefaultRaw.xmp"));
    touch(QStringLiteral("DefaultRawCanon_Inc_EOS_5D_Mark_II.xmp"));
    touch(QStringLiteral("DefaultRawSONY_.xmp"));
    QMap<DbID, BString> names;
    ASSERT_TRUE(defaultsNames({sony, canon, jpeg, tiff, noModel}, names));
    EXPECT_EQ(names.value(jpeg).toQString(), QStringLiteral("DefaultRendered.xmp"));
    EXPECT_EQ(names.value(tiff).toQString(), QStringLiteral("DefaultRendered.xmp"));
    EXPECT_EQ(names.value(canon).toQString(), QStringLiteral("DefaultRawCanon_Inc_EOS_5D_Mark_II.xmp"));
    EXPECT_EQ(names.value(sony).toQString(), QStringLiteral("DefaultRaw.xmp"));
    // A missing model row: an empty model.
    EXPECT_EQ(names.value(noModel).toQString(), QStringLiteral("DefaultRawSONY_.xmp"));

    // Reset-all: each family falls back in its order.
    EXPECT_EQ(nameOf(jpeg, true), QStringLiteral("DefaultRendered.xmp"));
    EXPECT_EQ(nameOf(sony, true), QStringLiteral("DefaultRaw.xmp"));
    touch(QStringLiteral("ResetAllSettings.xmp"));
    EXPECT_EQ(nameOf(jpeg, true), QStringLiteral("ResetAllSettings.xmp"));
    EXPECT_EQ(nameOf(sony, true), QStringLiteral("ResetAllSettings.xmp"));
    touch(QStringLiteral("ResetAllSettingsRendered.xmp"));
    touch(QStringLiteral("ResetAllSettingsRaw.xmp"));
    EXPECT_EQ(nameOf(jpeg, true), QStringLiteral("ResetAllSettingsRendered.xmp"));
    EXPECT_EQ(nameOf(sony, true), QStringLiteral("ResetAllSettingsRaw.xmp"));
    touch(QStringLiteral("ResetAllSettingsRawSONY_A7.xmp"));
    EXPECT_EQ(nameOf(sony, true), QStringLiteral("ResetAllSettingsRawSONY_A7.xmp"));

    EXPECT_FALSE(defaultsNames({}, names));
    EXPECT_TRUE(defaultsExists(BString("ResetAllSettings.xmp")));
    EXPECT_FALSE(defaultsExists(BString("NoSuch.xmp")));
    EXPECT_FALSE(defaultsExists(BString()));
}

TEST_F(DefaultSettingsFiles, ReadersAndTheCatalogNameCamerasAlike)
{
    const QStringList files = QDir(sample(QString())).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    if (files.isEmpty())
        GTEST_SKIP() << "no metadata samples in " << sample(QString()).toStdString();
    // One master whose EXIF list takes each sample's fields in turn: its
    // reader and its browse rows see the same list.
    copySample(QStringLiteral("has-lens-info.jpg"), QStringLiteral("cameras.jpg"));
    const Master m = master(QStringLiteral("cameras.jpg"));
    ASSERT_TRUE(m);
    const DbID version = addVersionRow(m);
    const AssetPtr<ExifAsset> exif = m->exifAsset();
    ASSERT_EQ(wait(exif), 0);
    CameraReader* reader = m->cameraReaderAsset()->cameraReader();
    ASSERT_TRUE(reader);
    run(QStringLiteral("UPDATE Master SET camera = 'TestRaw' WHERE id = ?"), {qint64(m->id().row())});

    QList<ExifList> lists;
    for (const QString& file : files) {
        QFile source(sample(file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const int marker = source.readAll().indexOf(QByteArray("Exif\0\0", 6));
        if (marker < 0)
            continue;
        try {
            Tiffer tiffer(source, unsigned(marker + 6));
            ExifList list;
            list.loadExif(tiffer);
            bool make = false;
            bool model = false;
            list.getString(ExifList::kTIFFTAG_MAKE, 0, make);
            list.getString(ExifList::kTIFFTAG_MODEL, 0, model);
            if (make && model)
                lists.append(list);
        } catch (const BError&) {
            continue;
        }
    }
    ASSERT_GT(lists.size(), 10);
    ExifList ricoh = lists.first();
    ricoh.setString(ExifList::kTIFFTAG_MAKE, 0, "RICOH IMAGING COMPANY, LTD.", false);
    ricoh.setString(ExifList::kTIFFTAG_MODEL, 0, "PENTAX K-3 II", false);
    lists.append(ricoh);

    QSet<QString> keys;
    for (const ExifList& list : qAsConst(lists)) {
        *exif->exifList = list;
        reader->buildMakeAndModelString(exif->exifList);
        const QString key = reader->makeModelKey;
        SCOPED_TRACE(key.toStdString());
        keys.insert(key);
        // The catalog's rows, filed from the same list as the import files
        // them.
        run(QStringLiteral("DELETE FROM Browse WHERE childID = ?"), {qint64(version.row())});
        QHash<QString, MetaVersionList> filed;
        ASSERT_TRUE(exif->appendEXIF(filed));
        for (auto it = filed.cbegin(); it != filed.cend(); ++it) {
            if (!it.key().startsWith(QLatin1String("Root of All Meta;EXIF;Camera Make")))
                continue;
            run(QStringLiteral("INSERT OR IGNORE INTO MetaData (parent, path, value, type, private, remove) VALUES "
                               "(NULL, ?, ?, '', 0, 0)"),
                {it.key(), it.key().section(QLatin1Char(';'), -1)});
            for (const BrowseTableItem& entry : it->versions)
                run(QStringLiteral("INSERT INTO Browse (id, childID, value, master, private, implied, remove) VALUES "
                                   "((SELECT id FROM MetaData WHERE path = ?), ?, ?, 0, 0, ?, 0)"),
                    {it.key(), qint64(version.row()), entry.value.toQString(), entry.implied ? 1 : 0});
        }
        const QString expected = QStringLiteral("DefaultRaw") + key + QStringLiteral(".xmp");
        touch(expected);
        EXPECT_EQ(nameOf(version), expected);
        QFile::remove(m_folder + expected);
    }
    EXPECT_TRUE(keys.contains(QStringLiteral("RICOH_IMAGING_COMPANY_LTD__PENTAX_K_3_II")));
    EXPECT_GT(keys.size(), 5);
}

TEST_F(DefaultSettingsFiles, LoadAndSave)
{
    Settings saved(true);
    saved.layerByID(0)->options->setDouble(QStringLiteral("exposureval"), 0, 0.75);
    EXPECT_EQ(saveDefaults(&saved, BString("DefaultRaw.xmp")), 0);
    // Saving again replaces the file whole.
    EXPECT_EQ(saveDefaults(&saved, BString("DefaultRaw.xmp")), 0);
    Settings loaded(false);
    ASSERT_EQ(loadDefaults(&loaded, BString("DefaultRaw.xmp")), 0);
    ASSERT_TRUE(loaded.layerByID(0));
    EXPECT_EQ(loaded.layerByID(0)->options->getDouble(QStringLiteral("exposureval")), 0.75);
    // Absent base-layer options take their defaults.
    EXPECT_TRUE(loaded.layerByID(0)->options->contains(QStringLiteral("fillamount"), 0));
    EXPECT_FALSE(QFileInfo::exists(m_folder + QStringLiteral("DefaultRaw.xmp~")));

    // Packets without the settings: success, the given settings filled.
    touch(QStringLiteral("other.xmp"), QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://"
                                                  "www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                                                  "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"x\"/>"
                                                  "</rdf:RDF></x:xmpmeta>"));
    Settings filled(true);
    EXPECT_EQ(loadDefaults(&filled, BString("other.xmp")), 0);
    EXPECT_TRUE(filled.layerByID(0)->options->contains(QStringLiteral("exposureval"), 0));

    touch(QStringLiteral("empty.xmp"), QByteArray());
    touch(QStringLiteral("broken.xmp"), QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF"));
    Settings target(false);
    EXPECT_EQ(loadDefaults(&target, BString("empty.xmp")), -1);
    EXPECT_EQ(loadDefaults(&target, BString("missing.xmp")), -1);
    EXPECT_EQ(loadDefaults(nullptr, BString("DefaultRaw.xmp")), -1);
    const int broken = loadDefaults(&target, BString("broken.xmp"));
    EXPECT_GT(broken, 0);
    EXPECT_NE(broken, 1);

    Settings layerless(false);
    EXPECT_EQ(saveDefaults(&layerless, BString("x.xmp")), -1);
    EXPECT_EQ(saveDefaults(nullptr, BString("x.xmp")), -1);
    EXPECT_EQ(saveDefaults(&saved, BString("no/such/folder.xmp")), -1);
}

TEST_F(DefaultSettingsFiles, ReaderNamesAndSaveCommandStates)
{
    writeFile(QStringLiteral("shot.dng"), dngtest::dngBytes(dngtest::DngOptions()));
    writeFile(QStringLiteral("shot.jpg"), cameratest::makeJpeg(16, 16));
    const Master raw = master(QStringLiteral("shot.dng"));
    const Master jpeg = master(QStringLiteral("shot.jpg"));
    ASSERT_TRUE(raw && jpeg);
    ASSERT_EQ(wait(raw->exifAsset()), 0);
    const AssetPtr<CameraReaderAsset> rawReader = raw->cameraReaderAsset();
    const AssetPtr<CameraReaderAsset> jpegReader = jpeg->cameraReaderAsset();

    EXPECT_EQ(defaultsName(jpegReader, true).toQString(), QStringLiteral("DefaultRendered.xmp"));
    EXPECT_EQ(defaultsName(rawReader, false).toQString(), QStringLiteral("DefaultRaw.xmp"));
    const QString key = rawReader->cameraReader()->makeModelKey;
    EXPECT_EQ(defaultsName(rawReader, true).toQString(), QStringLiteral("DefaultRaw") + key + QStringLiteral(".xmp"));
    EXPECT_TRUE(defaultsName(AssetPtr<CameraReaderAsset>(), true).isEmpty());

    QList<DefaultsActionStates> applied;
    setDefaultsActionsApplier([&applied](const DefaultsActionStates& states) { applied.append(states); });
    toggleDefaultsActions(rawReader);
    toggleDefaultsActions(jpegReader);
    toggleDefaultsActions(AssetPtr<CameraReaderAsset>());
    setDefaultsActionsApplier(nullptr);
    toggleDefaultsActions(rawReader);
    ASSERT_EQ(applied.size(), 3);
    const bool expected[3][3] = {{true, true, false}, {false, false, true}, {false, false, false}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(applied.at(i).raw, expected[i][0]);
        EXPECT_EQ(applied.at(i).camera, expected[i][1]);
        EXPECT_EQ(applied.at(i).rendered, expected[i][2]);
    }
}

} // namespace
