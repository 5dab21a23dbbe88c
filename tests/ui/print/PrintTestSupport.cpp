#include "PrintTestSupport.h"

#include "core/state/Globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>

namespace printtest {

PrinterSystem::PaperDefaults FakePrinters::defaultsOf(const QString& name)
{
    return names.indexOf(name) > 0 ? otherPaper : paper;
}

void FakePrinters::selectPrinter(QPrinter& printer, const QString& name)
{
    selected.append(name);
    printer.setOutputFormat(QPrinter::PdfFormat);
    m_chosen.insert(&printer, name);
}

void PrintFixture::SetUp()
{
    uitest::UiFixture::SetUp();
    ASSERT_TRUE(QDir().mkpath(userFolder()));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("system/Profiles"))));
    globals->userHome = BString(userFolder());
    globals->systemHome = BString(m_dir.filePath(QStringLiteral("system")));
}

void PrintFixture::writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

void setPdfPage(QPrinter& printer, double widthMM, double heightMM)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QSizeF(widthMM, heightMM), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace printtest
