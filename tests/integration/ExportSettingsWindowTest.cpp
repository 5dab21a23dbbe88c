// The output settings pages driven in the real main window: a dialog of the
// window hosts the settings in a tab, as the export dialogs do, loaded from
// the "Export Files" queue's output. Controls are set with QTest, saving
// writes the queue, the chart versions are queued on it and the batch
// controller renders them. The files are read back with libjpeg, libtiff
// and Little CMS.
#include "ChartFixture.h"
#include "TaskTestSupport.h"

#include "SettingsTestSupport.h"
#include "common/TestSupport.h"

#include "catalog/engine/DbManager.h"
#include "commands/bulk/BulkSettingsChangedCmd.h"
#include "options/OptionList.h"
#include "settings/Settings.h"
#include "settings/SettingsLayer.h"
#include "catalog/joined/CatalogTables.h"
#include "catalog/joined/PathTable.h"
#include "catalog/tables/AssetDB.h"
#include "catalog/tables/ImportJobTable.h"
#include "core/base/BUuid.h"
#include "core/state/Globals.h"
#include "library/base/ImportSettings.h"
#include "library/base/FileWatcher.h"
#include "library/import/FolderImportAsset.h"
#include "library/import/ImportManager.h"
#include "library/thumbs/PreviewManager.h"
#include "library/versions/ImageMasterAsset.h"
#include "library/versions/SettingsAsset.h"
#include "tasks/store/AssetManager.h"
#include "library/output/BatchQueue.h"
#include "library/output/Rename.h"
#include "output/BatchControllerAsset.h"
#include "output/BuiltinQueues.h"
#include "ui/base/ModalRunner.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/dialogs/SmallDialogs.h"
#include "ui/frame/DBDialog.h"
#include "ui/output/batch/SettingsDialog.h"
#include "ui/presets/CPresetsWidget.h"
#include "core/base/XQString.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QListView>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

using namespace charttest;

namespace {

// The description a profile carries, read by Little CMS.
QString exportWindowProfileDescription(const QByteArray& icc)
{
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    if (!profile)
        return QStringLiteral("<unreadable profile>");
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof(text));
    cmsCloseProfile(profile);
    return QString::fromLatin1(text);
}

void exportWindowScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = QStringLiteral(ZANDREL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

QByteArray exportWindowFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The luminance quantisation table of a JPEG file, as libjpeg reads it.
std::vector<unsigned> exportWindowLumaTable(const QString& path)
{
    std::vector<unsigned> table;
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return table;
    jpeg_decompress_struct d{};
    jpeg_error_mgr errors{};
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, file);
    if (jpeg_read_header(&d, TRUE) == JPEG_HEADER_OK && d.quant_tbl_ptrs[0]) {
        for (int i = 0; i < DCTSIZE2; ++i)
            table.push_back(d.quant_tbl_ptrs[0]->quantval[i]);
    }
    jpeg_destroy_decompress(&d);
    std::fclose(file);
    return table;
}

// The table libjpeg itself makes for a quality.
std::vector<unsigned> exportWindowStandardLumaTable(int quality)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    std::vector<unsigned> table;
    for (int i = 0; i < DCTSIZE2; ++i)
        table.push_back(c.quant_tbl_ptrs[0]->quantval[i]);
    jpeg_destroy_compress(&c);
    return table;
}

class ExportSettingsWindow : public ChartFixture
{
protected:
    void SetUp() override
    {
        ChartFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_font = std::make_unique<testsupport::ApplicationFont>(testsupport::fixtureFont(10));
        m_renamer = std::make_unique<Rename>(m_dir.filePath(QStringLiteral("sequences.txt")));
        globals->renamer = m_renamer.get();
        BatchOutput::install();
        BatchControllerAsset::installSummarySink([this](const QString& text, bool errors) {
            std::lock_guard<std::mutex> locker(m_lock);
            m_summaries.append(text);
            m_errors.append(errors);
        });
        // The hidden queues are registered as at start-up.
        BatchQueue::loadAllQueues();
        m_queue = FileExportBatch::instance(BatchQueue::eExportFiles);
        ASSERT_TRUE(m_queue);
        m_window = std::make_unique<TarvelMainWindow>();
    }
    void TearDown() override
    {
        if (m_queue) {
            QElapsedTimer clock;
            clock.start();
            while (m_queue->activeCount() != 0 && clock.elapsed() < 10000) {
                tasktest::drainNotifications();
                QThread::msleep(5);
            }
        }
        m_window.reset();
        BatchOutput::shutDown();
        BatchControllerAsset::installSummarySink(nullptr);
        globals->renamer = nullptr;
        m_renamer.reset();
        m_font.reset();
        ChartFixture::TearDown();
    }

    // The settings as an export dialog of the window shows them: one tab,
    // loaded from the queue's output (a new output when it has none).
    struct Host
    {
        std::unique_ptr<QDialog> dialog;
        QTabWidget* tabs = nullptr;
        SettingsDialog* settings = nullptr;

        template <class T> T* child(const char* name) const
        {
            T* found = settings->findChild<T*>(QLatin1String(name));
            EXPECT_TRUE(found) << name;
            return found;
        }
    };
    Host openSettings(OutputFormat::types type = OutputFormat::eFile)
    {
        m_queue = FileExportBatch::instance(BatchQueue::exportModeOf(type));
        Host host;
        host.dialog = std::make_unique<QDialog>(m_window.get());
        auto* layout = new QVBoxLayout(host.dialog.get());
        host.tabs = new QTabWidget(host.dialog.get());
        layout->addWidget(host.tabs);
        host.settings = new SettingsDialog(type, host.tabs);
        host.tabs->addTab(host.settings, QString());
        if (m_queue->outputs.isEmpty())
            host.settings->DoNew();
        else
            host.settings->SetConfig(m_queue->outputs.first());
        host.dialog->resize(900, 440);
        host.dialog->show();
        QCoreApplication::processEvents();
        return host;
    }
    // Accepting: a fresh output of the dialog's kind takes the pages, and
    // the queue file is written.
    void store(const Host& host)
    {
        OutputFormat* output = host.settings->ExportMode() == OutputFormat::eGallery ? new GalleryOutputFormat
                               : host.settings->ExportMode() == OutputFormat::eCopy
                                   ? static_cast<OutputFormat*>(new CopyOutputFormat)
                                   : new FileOutputFormat;
        host.settings->SaveConfig(output);
        qDeleteAll(m_queue->outputs);
        m_queue->outputs.clear();
        m_queue->outputs.append(output);
        ASSERT_TRUE(m_queue->saveQueue());
    }
    // Queues the versions as one job and waits for its summary; the files
    // written, relative to the output folder.
    QStringList run(const QList<Version>& versions)
    {
        const QStringList before = written();
        const int summaries = m_summaries.size();
        m_queue->setPaused(true);
        for (const Version& v : versions) {
            auto* item = new BatchItem;
            item->versionID = v->id();
            item->destinationFolder = BString(outputFolder());
            item->jobName = BString(QStringLiteral("Window"));
            item->queue = m_queue;
            m_queue->queueItem(item);
        }
        m_queue->setPaused(false);
        BatchControllerAsset::instance()->queueChanged();
        EXPECT_TRUE(waitForSummaries(summaries + 1, 120000)) << "no summary";
        {
            std::lock_guard<std::mutex> locker(m_lock);
            if (!m_errors.isEmpty()) {
                EXPECT_FALSE(m_errors.last()) << m_summaries.last().toStdString();
            }
        }
        QStringList made;
        for (const QString& path : written()) {
            if (!before.contains(path))
                made << path;
        }
        return made;
    }
    QStringList written() const
    {
        QStringList files;
        QDirIterator it(outputFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(outputFolder()).relativeFilePath(it.next());
        files.sort();
        return files;
    }
    bool waitForSummaries(int count, int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) {
            {
                std::lock_guard<std::mutex> locker(m_lock);
                if (m_summaries.size() >= count)
                    return true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return false;
    }
    // A file imported into the catalog by the import job, as a card is: the
    // version of its master, with its capture date in its settings.
    Version imported(const QString& name, const QByteArray& bytes)
    {
        openRootDatabase();
        if (HasFatalFailure() || !AssetDB::initializeDb(m_catalog, DbManager::instance()->spec(m_catalog)))
            return Version();
        const QString card = m_dir.filePath(QStringLiteral("card"));
        QDir().mkpath(card);
        testsupport::writeFile(card + QLatin1Char('/') + name, bytes);
        if (!stampCaptureTimes(card + QLatin1Char('/') + name))
            return Version();
        ImportSettings settings;
        settings.MoveCopy = 1;
        settings.ImportPath = card;
        settings.LibraryUuid = DbManager::instance()->guidOf(m_catalog).toString();
        settings.LibraryID = 1;
        ImportJobTable::ImportJob row;
        row.db = DbManager::instance()->guidOf(m_catalog);
        row.data = BString(settings.toString());
        const QUuid uid = BUuid::createUuid();
        if (CatalogTables::instance().importJobTable().createJob(row, uid).uid != uid)
            return Version();
        AssetPtr<FolderImportAsset> job(new FolderImportAsset(uid));
        if (wait(job) != 0)
            return Version();
        tasktest::drainNotifications();
        return inLibrary(QStringLiteral("card"), name);
    }
    // The version of a file that an import copied into the catalog's own
    // folder `folder`; null when there is none (yet).
    Version inLibrary(const QString& folderName, const QString& name)
    {
        const QString library = DbManager::instance()
                                    ->expandFilesystemPath(m_catalog, BString(QStringLiteral("__CATALOG_ROOT__/assets")))
                                    .toQString()
                                + QLatin1Char('/') + folderName;
        PathTableItem node;
        const BString folder = DbManager::instance()->compressFilesystemPath(m_catalog, BString(library));
        if (!CatalogTables::instance().pathTable().doesPathExist(node, m_catalog, folder))
            return Version();
        const Master m(AssetManager::instance()->getAsset(BString(name), "Master", node.id));
        if (!m || wait(m) != 0)
            return Version();
        Version v;
        {
            std::lock_guard<std::recursive_mutex> locker(m->dataLock);
            v = m->versions.size() == 1 ? find(m->versions.first()) : Version();
        }
        if (!v || wait(v) != 0 || wait(v->settingsAsset()) != 0)
            return Version();
        return v;
    }
    QString out(const QString& relative) const { return QDir(outputFolder()).filePath(relative); }
    void clearOutputs() const
    {
        QDir(outputFolder()).removeRecursively();
        QDir().mkpath(outputFolder());
    }

    std::unique_ptr<testsupport::ApplicationFont> m_font;
    std::unique_ptr<Rename> m_renamer;
    BatchQueue* m_queue = nullptr;
    std::unique_ptr<TarvelMainWindow> m_window;
    std::mutex m_lock;
    QStringList m_summaries;
    QList<bool> m_errors;
};

TEST_F(ExportSettingsWindow, FormatQualityAndSizeReachTheFiles)
{
    const Version landscape = chartVersion(QStringLiteral("wide.dng"), {480, 320, false, false});
    const Version portrait = chartVersion(QStringLiteral("tall.dng"), {320, 480, false, false});
    ASSERT_TRUE(landscape && portrait);

    // Format and quality: libjpeg's own tables of the quality, then the
    // sample depth of each TIFF.
    const struct
    {
        int format;
        int quality;
        int bits;
    } formats[] = {{0, 90, 8}, {1, 90, 8}, {2, 90, 16}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        clearOutputs();
        Host host = openSettings();
        auto* format = host.child<QComboBox>("m_formatCombo");
        format->setCurrentIndex(f.format);
        auto* quality = host.child<QSpinBox>("m_qualitySpin");
        quality->selectAll();
        QTest::keyClicks(quality, QString::number(f.quality));
        host.child<QAbstractButton>("m_fullRadio")->click();
        if (f.format == 0) {
            EXPECT_EQ(host.tabs->tabText(0), QStringLiteral("JPEG (90%)"));
        }
        store(host);
        const QStringList made = run({landscape});
        ASSERT_EQ(made.size(), 1) << made.join(QLatin1Char(' ')).toStdString();
        if (f.format == 0) {
            EXPECT_TRUE(made.first().endsWith(QStringLiteral(".jpg")));
            EXPECT_EQ(exportWindowLumaTable(out(made.first())), exportWindowStandardLumaTable(90));
            const Decoded image = readJpegFile(out(made.first()));
            EXPECT_EQ(image.warnings, 0) << image.messages.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(QSize(image.width, image.height), QSize(480, 320));
        } else {
            EXPECT_TRUE(made.first().endsWith(QStringLiteral(".tif")));
            const Decoded image = readTiffFile(out(made.first()));
            EXPECT_EQ(image.warnings, 0) << image.messages.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(image.bits, f.bits);
        }
    }

    // Resizing: into a box, by the long side (also enlarging), and never
    // enlarging when told not to.
    const struct
    {
        const char* radio;
        int width, height;
        bool dontEnlarge;
        bool portrait;
        QSize expected;
    } sizes[] = {
        {"m_fullRadio", 800, 600, false, false, {480, 320}},
        {"m_resizeWH", 400, 300, false, false, {400, 267}},
        {"m_resizeLS", 600, 400, false, true, {400, 600}},
        {"m_resizeLS", 600, 400, true, true, {320, 480}},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(QStringLiteral("%1 %2x%3").arg(QLatin1String(s.radio)).arg(s.width).arg(s.height).toStdString());
        clearOutputs();
        Host host = openSettings();
        host.child<QComboBox>("m_formatCombo")->setCurrentIndex(0);
        host.child<QAbstractButton>(s.radio)->click();
        for (const auto& [name, value] : {std::pair<const char*, int>{"m_widthEdit", s.width}, {"m_heightEdit", s.height}}) {
            auto* spin = host.child<QSpinBox>(name);
            if (!spin->isEnabled())
                continue;
            spin->selectAll();
            QTest::keyClicks(spin, QString::number(value));
        }
        auto* enlarge = host.child<QCheckBox>("m_doNotEnlarge");
        if (enlarge->isChecked() != s.dontEnlarge)
            QTest::mouseClick(enlarge, Qt::LeftButton);
        store(host);
        const QStringList made = run({s.portrait ? portrait : landscape});
        ASSERT_EQ(made.size(), 1);
        const Decoded image = readJpegFile(out(made.first()));
        EXPECT_EQ(image.warnings, 0);
        EXPECT_NEAR(image.width, s.expected.width(), 1);
        EXPECT_NEAR(image.height, s.expected.height(), 1);
    }
}

TEST_F(ExportSettingsWindow, NameFolderAndOverwriteShapeThePath)
{
    const Version v = imported(QStringLiteral("chart.dng"), chartDng({240, 160, false, false}));
    ASSERT_TRUE(v);
    QString year;
    const QJsonObject report = exiftoolReport(Master(v->imageMaster())->filePathName().toQString(), false);
    for (auto it = report.begin(); it != report.end(); ++it) {
        if (it.key().endsWith(QStringLiteral(":DateTimeOriginal")))
            year = it.value().toString().left(4);
    }
    ASSERT_EQ(year.size(), 4);
    const QString expected = QStringLiteral("web/%1/chart_web.jpg").arg(year);

    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        clearOutputs();
        Host host = openSettings();
        host.child<QComboBox>("m_formatCombo")->setCurrentIndex(0);
        auto* name = host.child<QLineEdit>("m_renameEdit");
        name->clear();
        QTest::keyClicks(name, QStringLiteral("[oname]_web"));
        auto* folder = host.child<QLineEdit>("m_saveinEdit");
        folder->clear();
        QTest::keyClicks(folder, QStringLiteral("web/[year]"));
        auto* replace = host.child<QCheckBox>("m_allowOverwrite");
        if (replace->isChecked() != overwrite)
            QTest::mouseClick(replace, Qt::LeftButton);
        if (!overwrite)
            exportWindowScreenshot(*host.dialog, QStringLiteral("export-settings-in-main-window"));
        store(host);
        EXPECT_EQ(run({v}), QStringList(expected));
        const QByteArray first = exportWindowFileBytes(out(expected));
        ASSERT_FALSE(first.isEmpty());
        QFile::resize(out(expected), 10);
        const QStringList second = run({v});
        if (overwrite) {
            EXPECT_EQ(second, QStringList());
            EXPECT_EQ(written(), QStringList(expected));
            EXPECT_EQ(exportWindowFileBytes(out(expected)).size(), first.size()) << "replaced";
        } else {
            EXPECT_EQ(second, QStringList(QStringLiteral("web/%1/chart_web_1.jpg").arg(year)));
            EXPECT_EQ(QFileInfo(out(expected)).size(), 10) << "left as it was";
        }
    }
}

TEST_F(ExportSettingsWindow, TheColourSpaceIsTheEmbeddedProfile)
{
    const Version v = chartVersion(QStringLiteral("chart.dng"), {240, 160, false, false});
    ASSERT_TRUE(v);
    const QString beta = QStringLiteral("/usr/share/color/icc/colord/BetaRGB.icc");
    const struct
    {
        int index; // in the combo; -1 chooses the profile file
        QString source;
    } spaces[] = {
        {1, profile(QStringLiteral("srgb.icm"))},
        {0, profile(QStringLiteral("Adobe.icm"))},
        {-1, beta},
    };
    struct BetaRunner : ModalRunner
    {
        QString file;
        QString chooseFile(QWidget*, const QString&, const QString&, const QString&) override { return file; }
    } runner;
    runner.file = beta;
    ModalRunner::install(&runner);
    for (const auto& s : spaces) {
        SCOPED_TRACE(s.source.toStdString());
        clearOutputs();
        Host host = openSettings();
        host.child<QComboBox>("m_formatCombo")->setCurrentIndex(0);
        auto* embed = host.child<QCheckBox>("m_profileCheck");
        if (!embed->isChecked())
            QTest::mouseClick(embed, Qt::LeftButton);
        auto* space = host.child<QComboBox>("m_settingColor");
        space->setCurrentIndex(s.index >= 0 ? s.index : space->count() - 1);
        store(host);
        const QStringList made = run({v});
        ASSERT_EQ(made.size(), 1);
        const Decoded image = readJpegFile(out(made.first()));
        ASSERT_FALSE(image.icc.isEmpty());
        EXPECT_EQ(exportWindowProfileDescription(image.icc),
                  exportWindowProfileDescription(exportWindowFileBytes(s.source)));
    }
    ModalRunner::install(nullptr);
}

TEST_F(ExportSettingsWindow, EachEmbedBoxLeavesOutItsBlockAlone)
{
    const Version v = imported(QStringLiteral("chart.dng"), chartDng({240, 160, false, false}));
    ASSERT_TRUE(v);
    // The photographer's name and rights, as the metadata panel sets them.
    auto change = std::make_unique<Settings>(false);
    SettingsLayer* layer = settingstest::changeLayer(0, -1);
    settingstest::optionsOf(layer).setString(QStringLiteral("creator"), 0, QStringLiteral("Ann Example"));
    settingstest::optionsOf(layer).setString(QStringLiteral("rights"), 0, QStringLiteral("Copyright Ann Example"));
    change->addLayer(layer);
    QList<DbID> versions{v->id()};
    BulkSettingsChangedCmd named(versions, change.get(), QStringLiteral("Creator and rights"), QString());
    ASSERT_TRUE(named.applied());

    const char* boxes[] = {"m_settingsEmbedEXIF", "m_settingsEmbedXMP", "m_settingsEmbedIPTC",
                           "m_settingsEmbedCopyright", "m_profileCheck"};
    for (const char* off : {"", "m_settingsEmbedEXIF", "m_settingsEmbedXMP", "m_settingsEmbedIPTC",
                            "m_settingsEmbedCopyright", "m_profileCheck"}) {
        SCOPED_TRACE(off);
        clearOutputs();
        Host host = openSettings();
        host.child<QComboBox>("m_formatCombo")->setCurrentIndex(0);
        for (const char* box : boxes) {
            auto* check = host.child<QCheckBox>(box);
            if (check->isChecked() != (qstrcmp(box, off) != 0))
                QTest::mouseClick(check, Qt::LeftButton);
        }
        auto* dpi = host.child<QSpinBox>("m_DPI");
        dpi->selectAll();
        QTest::keyClicks(dpi, QStringLiteral("240"));
        store(host);
        const QStringList made = run({v});
        ASSERT_EQ(made.size(), 1);
        const Decoded image = readJpegFile(out(made.first()));
        EXPECT_EQ(image.warnings, 0) << image.messages.join(QLatin1Char(' ')).toStdString();
        const QJsonObject report = exiftoolReport(out(made.first()), false);
        const auto has = [&report](const QString& prefix) {
            for (auto it = report.begin(); it != report.end(); ++it) {
                if (it.key().startsWith(prefix))
                    return true;
            }
            return false;
        };
        const auto on = [off](const char* box) { return qstrcmp(box, off) != 0; };
        EXPECT_EQ(has(QStringLiteral("ExifIFD:")), on("m_settingsEmbedEXIF"));
        EXPECT_EQ(has(QStringLiteral("IFD0:Make")), on("m_settingsEmbedEXIF"));
        EXPECT_EQ(has(QStringLiteral("XMP-")), on("m_settingsEmbedXMP"));
        EXPECT_EQ(has(QStringLiteral("IPTC:")), on("m_settingsEmbedIPTC"));
        EXPECT_EQ(has(QStringLiteral("ICC")), on("m_profileCheck"));
        EXPECT_EQ(report.value(QStringLiteral("IFD0:Copyright")).toString(),
                  on("m_settingsEmbedCopyright") ? QStringLiteral("Copyright Ann Example") : QString());
        if (on("m_settingsEmbedXMP")) {
            EXPECT_EQ(report.value(QStringLiteral("XMP-dc:Creator")).toString(), QStringLiteral("Ann Example"));
        }
        if (on("m_settingsEmbedIPTC")) {
            EXPECT_EQ(report.value(QStringLiteral("IPTC:By-line")).toString(), QStringLiteral("Ann Example"));
        }
        EXPECT_EQ(report.value(QStringLiteral("IFD0:XResolution")).toDouble(), 240.0);
    }
}

TEST_F(ExportSettingsWindow, SharpeningAndPresetsChangePixelsOnlyWhenAsked)
{
    const Version v = chartVersion(QStringLiteral("chart.dng"), {240, 160, false, false});
    ASSERT_TRUE(v);
    // A preset one stop brighter, in the user's presets folder.
    {
        Settings bright(true);
        settingstest::optionsOf(bright.layerByID(0)).setDouble(QStringLiteral("exposureval"), 0, 1.0);
        XQString text;
        ASSERT_TRUE(bright.writeToString(text));
        const QString folder = QDir(globals->userHome.toQString()).filePath(QStringLiteral("Presets/Looks"));
        ASSERT_TRUE(QDir().mkpath(folder));
        testsupport::writeFile(folder + QStringLiteral("/Bright.xmp"), text.toUtf8());
    }
    // Renders once with the settings the page is given; the samples.
    const auto render = [&](const std::function<void(Host&)>& set) {
        clearOutputs();
        Host host = openSettings();
        host.child<QComboBox>("m_formatCombo")->setCurrentIndex(0);
        set(host);
        store(host);
        const QStringList made = run({v});
        EXPECT_EQ(made.size(), 1);
        return made.isEmpty() ? Decoded() : readJpegFile(out(made.first()));
    };
    // The sharpening dialog answered: 200 / 1.5 / 0, on or off.
    struct SharpeningRunner : ModalRunner
    {
        bool on = false;
        int exec(QDialog& dialog) override
        {
            dialog.findChild<QSpinBox*>(QStringLiteral("m_amountSpin"))->setValue(200);
            dialog.findChild<QDoubleSpinBox*>(QStringLiteral("m_radiusSpin"))->setValue(1.5);
            dialog.findChild<QSpinBox*>(QStringLiteral("m_thresholdSpin"))->setValue(0);
            dialog.findChild<QCheckBox*>(QStringLiteral("m_enableCheck"))->setChecked(on);
            return QDialog::Accepted;
        }
    };
    const auto sharpened = [&](bool on) {
        return render([on](Host& host) {
            SharpeningRunner runner;
            runner.on = on;
            ModalRunner::install(&runner);
            QTest::mousePress(host.child<QAbstractButton>("m_outputSharpeningAdjust"), Qt::LeftButton);
            ModalRunner::install(nullptr);
            EXPECT_EQ(host.child<QLabel>("m_outputSharpeningLabel")->text(),
                      on ? QStringLiteral("200 / 1.5 / 0") : QStringLiteral("None"));
        });
    };

    const Decoded plain = render([](Host&) {});
    ASSERT_FALSE(plain.samples.empty());
    EXPECT_EQ(m_queue->outputs.first()->getType(), int(OutputFormat::eFile));
    EXPECT_EQ(static_cast<FileOutputFormat*>(m_queue->outputs.first())->presets, QStringList(QString()));
    EXPECT_EQ(sharpened(false).samples, plain.samples);
    const Decoded sharp = sharpened(true);
    EXPECT_EQ(sharp.warnings, 0);
    EXPECT_NE(sharp.samples, plain.samples);

    // The preset picked in the picker brightens the file.
    const Decoded brighter = render([](Host& host) {
        struct PickRunner : ModalRunner
        {
            int exec(QDialog& dialog) override
            {
                auto* view = dialog.findChild<SimplePresetsView*>();
                const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole,
                                                                   QStringLiteral("Bright"), 1,
                                                                   Qt::MatchExactly | Qt::MatchRecursive);
                if (found.isEmpty())
                    return QDialog::Rejected;
                view->setCurrentIndex(found.first());
                return QDialog::Accepted;
            }
        } runner;
        ModalRunner::install(&runner);
        host.child<QAbstractButton>("m_addPresetButton")->click();
        ModalRunner::install(nullptr);
    });
    EXPECT_EQ(static_cast<FileOutputFormat*>(m_queue->outputs.first())->presets, QStringList(QStringLiteral("Looks/Bright")));
    const std::array<double, 3> before = centreMean(plain);
    const std::array<double, 3> after = centreMean(brighter);
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(after[k], before[k] + 10) << k;
}

TEST_F(ExportSettingsWindow, OpenWithStartsTheProgramOncePerFile)
{
    const Version first = chartVersion(QStringLiteral("one.dng"), {240, 160, false, false});
    const Version second = chartVersion(QStringLiteral("two.dng"), {240, 160, false, false});
    ASSERT_TRUE(first && second);
    // A program that notes each argument on a line of its own, and a
    // closing line, in a file of its own per start: the two starts run at
    // once, and lines appended to one file would interleave.
    const QString record = m_dir.filePath(QStringLiteral("record.txt"));
    const QString program = m_dir.filePath(QStringLiteral("recorder"));
    testsupport::writeFile(program, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" '--end--' > '%1.'$$\n")
                                        .arg(record)
                                        .toUtf8());
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    clearOutputs();
    Host host = openSettings();
    host.child<QComboBox>("m_formatCombo")->setCurrentIndex(0);
    struct ChooserRunner : ModalRunner
    {
        QString program;
        int exec(QDialog& dialog) override
        {
            auto* chooser = qobject_cast<ExternalAppDialog*>(&dialog);
            if (!chooser)
                return QDialog::Rejected;
            chooser->m_appLabel->setText(program);
            chooser->m_argsEdit->setText(QStringLiteral("%1 --x"));
            return QDialog::Accepted;
        }
    } runner;
    runner.program = program;
    ModalRunner::install(&runner);
    QTest::mousePress(host.child<QAbstractButton>("m_selectButton"), Qt::LeftButton);
    ModalRunner::install(nullptr);
    auto* open = host.child<QCheckBox>("m_viewerCheck");
    if (!open->isChecked())
        QTest::mouseClick(open, Qt::LeftButton);
    store(host);
    const QStringList made = run({first, second});
    ASSERT_EQ(made.size(), 2);

    QStringList expected;
    for (const QString& file : made)
        expected << QStringLiteral("%1|--x|--end--").arg(QFileInfo(out(file)).absoluteFilePath());
    QStringList starts;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        QString text;
        for (const QFileInfo& file : QDir(m_dir.path()).entryInfoList({QStringLiteral("record.txt.*")}, QDir::Files))
            text += QString::fromUtf8(exportWindowFileBytes(file.absoluteFilePath()));
        starts = text.split(QStringLiteral("--end--\n"), Qt::SkipEmptyParts);
        if (starts.size() >= 2)
            break;
        QThread::msleep(20);
    }
    for (QString& start : starts)
        start = start.trimmed().replace(QLatin1Char('\n'), QLatin1Char('|')) + QStringLiteral("|--end--");
    starts.sort();
    expected.sort();
    EXPECT_EQ(starts, expected);
}

TEST_F(ExportSettingsWindow, AGalleryShowsItsThumbnailsAndTheHeadingAsTyped)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "chromium is installed by scripts/setup-deps";
    QList<Version> versions;
    for (const char* name : {"a.dng", "b.dng", "c.dng"}) {
        versions << chartVersion(QString::fromLatin1(name), {300, 200, false, false});
        ASSERT_TRUE(versions.last());
    }
    // The gallery's page files, installed in the user folder as at the
    // first start.
    const QString shipped = testsupport::sourceDir() + QStringLiteral("/resources/defaults/Gallery/");
    const QString installed = QDir(globals->userHome.toQString()).filePath(QStringLiteral("Gallery/"));
    ASSERT_TRUE(QDir().mkpath(installed));
    for (const char* name : {"zandrel-gallery.js", "zandrel-image.js", "style.css"})
        ASSERT_TRUE(QFile::copy(shipped + QLatin1String(name), installed + QLatin1String(name))) << name;
    clearOutputs();
    Host host = openSettings(OutputFormat::eGallery);
    host.settings->DoAdd();
    host.child<QComboBox>("m_galleryTypeComboBox")->setCurrentIndex(GalleryOutputFormat::eGrid);
    for (const char* spin : {"m_thumbWidth", "m_thumbHeight"}) {
        auto* box = host.child<QSpinBox>(spin);
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("128"));
    }
    auto* heading = host.child<QLineEdit>("m_galleryHeadingLineEdit");
    heading->clear();
    QTest::keyClicks(heading, QStringLiteral("<b>&"));
    auto* list = host.child<QListView>("listView");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(2, 0)).center());
    exportWindowScreenshot(*host.dialog, QStringLiteral("export-settings-gallery-in-main-window"));
    store(host);
    const QStringList made = run(versions);
    const QStringList index = made.filter(QRegularExpression(QStringLiteral("(^|/)index\\.html$")));
    ASSERT_EQ(index.size(), 1) << made.join(QLatin1Char(' ')).toStdString();
    const QStringList thumbs = made.filter(QRegularExpression(QStringLiteral("(^|/)thumbs/[^/]+\\.jpg$")));
    ASSERT_EQ(thumbs.size(), 3) << made.join(QLatin1Char(' ')).toStdString();
    for (const QString& thumb : thumbs) {
        const Decoded image = readJpegFile(out(thumb));
        EXPECT_EQ(image.warnings, 0);
        EXPECT_EQ(std::max(image.width, image.height), 128) << thumb.toStdString();
    }

    QTemporaryDir profile;
    QProcess browser;
    browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                             QStringLiteral("--user-data-dir=") + profile.path(),
                             QStringLiteral("--virtual-time-budget=3000"), QStringLiteral("--dump-dom"),
                             QUrl::fromLocalFile(out(index.first())).toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(browser.waitForFinished(180000)) << "browser did not finish";
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    EXPECT_EQ(int(dom.count(QRegularExpression(QStringLiteral("<a class=\"thumb( current)?\"")))), 3) << dom.toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral("<h1>&lt;b&gt;&amp;</h1>"))) << dom.toStdString();
}

TEST_F(ExportSettingsWindow, ACopyIsImportedWithItsKeywordsWhereTheChooserSays)
{
    openRootDatabase();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(AssetDB::initializeDb(m_catalog, DbManager::instance()->spec(m_catalog)));
    DbManager::instance()->mount(m_catalog);
    // The import queue runs as after start-up, and is taken down again.
    ImportManager::instance()->init();
    struct Restore {
        DbIndex catalog;
        ~Restore()
        {
            ImportManager::instance()->shutdown();
            ImportJobTable::setJobAddedHook(nullptr);
            FileWatcher::installImportItems(nullptr);
            DbManager::instance()->unmount(catalog);
        }
    } restore{DbIndex(m_catalog)};
    // A copy is made of a master's own version.
    const Version v = catalogued(QStringLiteral("trip.dng"), chartDng({240, 160, false, false}));
    ASSERT_TRUE(v);

    clearOutputs();
    Host host = openSettings(OutputFormat::eCopy);
    host.settings->DoAdd();
    auto* name = host.child<QLineEdit>("m_renameEdit");
    name->clear();
    QTest::keyClicks(name, QStringLiteral("trip_copy"));
    QTest::mouseClick(host.child<QCheckBox>("importCheckBox"), Qt::LeftButton);
    auto* prompt = host.child<QCheckBox>("askForLibrary");
    if (prompt->isChecked())
        QTest::mouseClick(prompt, Qt::LeftButton);
    // The catalog chooser answered with the catalog's top.
    struct ChooserRunner : ModalRunner
    {
        DbID place;
        int exec(QDialog& dialog) override
        {
            auto* chooser = qobject_cast<DBDialog*>(&dialog);
            if (!chooser)
                return QDialog::Rejected;
            chooser->view()->openToID(place, 1);
            return chooser->view()->selectedID() == place ? QDialog::Accepted : QDialog::Rejected;
        }
    } runner;
    runner.place = DbID(m_catalog, 1);
    ModalRunner::install(&runner);
    QTest::mouseClick(host.child<QPushButton>("locationButton"), Qt::LeftButton);
    ModalRunner::install(nullptr);
    const QString catalogName = DbManager::instance()->spec(m_catalog).name.toQString();
    EXPECT_EQ(host.child<QLabel>("locationLabel")->text(), QLatin1Char('/') + catalogName);
    host.child<QTextEdit>("keywordEdit")->setPlainText(QStringLiteral(" Trip ; Day 1 "));
    EXPECT_EQ(host.tabs->tabText(0), QStringLiteral("Copy and Import"));
    store(host);
    const auto* saved = static_cast<const CopyOutputFormat*>(m_queue->outputs.first());
    EXPECT_EQ(saved->importSettings.KeywordList, QStringLiteral("Trip;Day 1"));

    const QStringList made = run({v});
    EXPECT_EQ(made, QStringList(QStringLiteral("trip_copy.dng")));
    // The import job runs on its own; the catalog's rows tell when it did.
    const QString base = DbManager::instance()->spec(m_catalog).url.toQString() + QStringLiteral("/base");
    const auto rows = [&base]() {
        const testsupport::SqliteAnswer answer = testsupport::sqliteTool(
            base, QStringLiteral("SELECT count(*) FROM MasterFile WHERE filename = 'trip_copy.dng' AND "
                                 "(remove IS NULL OR remove = 0)"));
        EXPECT_TRUE(answer.ok) << answer.error.toStdString();
        return answer.output.trimmed();
    };
    Version copied;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && !(copied = inLibrary(QFileInfo(outputFolder()).fileName(), QStringLiteral("trip_copy.dng")))) {
        tasktest::drainNotifications();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    ASSERT_TRUE(copied) << "the copy was not imported";
    EXPECT_EQ(rows(), QStringLiteral("1"));
    const AssetPtr<SettingsAsset> settings = copied->settingsAsset();
    ASSERT_EQ(wait(settings), 0);
    SettingsLayer* baseLayer = settings->settings.layerByID(0);
    ASSERT_TRUE(baseLayer);
    EXPECT_EQ(baseLayer->options->getString(QStringLiteral("keywordlist")).toQString(), QStringLiteral("Trip;Day 1"));

    // The import leaves the copy's preview to the preview queue: the test
    // ends once it and the import queue are idle, before the catalog goes.
    BatchQueue* previews = PreviewManager::instance();
    clock.restart();
    while (clock.elapsed() < 60000
           && (ImportManager::instance()->runningJobs() != 0 || previews->totalCount() + previews->activeCount() != 0)) {
        tasktest::drainNotifications();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    EXPECT_EQ(ImportManager::instance()->runningJobs(), 0);
    EXPECT_EQ(previews->totalCount() + previews->activeCount(), 0);
}

} // namespace
