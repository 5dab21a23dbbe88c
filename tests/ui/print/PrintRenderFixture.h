// The page and controller tests' state: versions of generated masters in a
// real catalog, rendered through the program's pipes by the real task
// manager, print queues registered in the program's list, printers that
// exist only in the test, and a renamer for captions.
#pragma once

#include "PrintTestSupport.h"
#include "UiTestSupport.h"
#include "common/TestSupport.h"
#include "ViewerFixture.h"

#include "core/state/UserPrompt.h"
#include "library/output/Rename.h"
#include "ui/print/PrintQueue.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QString>

#include <memory>

namespace printtest {

// A JPEG (quality 100) of `width` × `height` whose left half is `left`
// and right half `right`.
QByteArray twoColourJpeg(int width, int height, const QColor& left, const QColor& right);

// Spools every job into its own PDF in `folder`, named job-1.pdf and on.
class SpoolingPrinters : public FakePrinters
{
public:
    void prepareJob(QPrinter& printer) override;
    QString folder;
    QStringList jobs;
};

// Records the messages put to the user.
class RecordingPrompt : public UserPrompt
{
public:
    RecordingPrompt() { install(this); }
    ~RecordingPrompt() override { install(nullptr); }
    void inform(Severity, const QString& title, const QString& text) override { messages << title + QStringLiteral(": ") + text; }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    QStringList messages;
};

class PrintRenderFixture : public ViewerFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A queue of `rows` × `cols` N-up pages on US letter at `dpi`, without
    // margins, in the program's print queue list; it is deleted at the end.
    PrintQueue* nupQueue(const QString& name, int rows, int cols, int dpi = 100);
    // An item of `version` queued on `queue` in the next submission.
    PrintItem* queueVersion(PrintQueue* queue, const Version& version, const QString& name);
    // Runs the event loop until `done`, at most 60 s.
    bool runUntil(const std::function<bool()>& done);
    // Runs until the print controller has nothing in progress and every
    // notification was delivered.
    bool runUntilIdle();

    // Captions and notices in the test's own font on every machine.
    testsupport::ApplicationFont m_font{testsupport::fixtureFont()};
    SpoolingPrinters m_printers;
    RecordingPrompt m_prompt;
    uitest::FakeRunner m_runner;
    std::unique_ptr<Rename> m_renamer;
    QList<PrintQueue*> m_queues;
    QStringList m_messages;
};

// The mean colour of `rect` in `image`.
QColor meanColour(const QImage& image, const QRect& rect);

// pdfinfo's fields of a PDF ("Pages", "Page size", ...).
QMap<QString, QString> pdfInfo(const QString& path);
// Whether pdfinfo and pdftoppm are there to read printed pages back.
bool havePoppler();
// Page `page` of a PDF as pdftoppm renders it at `dpi`; null on failure.
QImage renderPdfPage(const QString& pdf, int page, int dpi, const QString& scratchBase);

} // namespace printtest
