#include "ui/mainwindow/FileStatusWidget.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "tasks/threads/AutoUser.h"
#include "ui/base/SharedIcons.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/browser/grid/CImageCountWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSpacerItem>

namespace {

// The canonical path of an existing file or folder, else its absolute path
// (a volume that is offline still names where the file lies).
QString shownPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(path).absoluteFilePath() : canonical;
}

// A tool tip that shows the path literally, whatever it holds: always rich
// text, with the path escaped.
QString pathToolTip(const QString& path)
{
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(shownPath(path).toHtmlEscaped());
}

} // namespace

void Ui::FileStatus::setupUi(QWidget* form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("FileStatus"));
    form->resize(332, 32);
    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(4);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    widget = new CImageCountWidget(form);
    widget->setObjectName(QStringLiteral("widget"));
    horizontalLayout->addWidget(widget);
    horizontalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    lblFolderIcon = new QLabel(form);
    lblFolderIcon->setObjectName(QStringLiteral("lblFolderIcon"));
    horizontalLayout->addWidget(lblFolderIcon);
    lblFolder = new QLabel(form);
    lblFolder->setObjectName(QStringLiteral("lblFolder"));
    horizontalLayout->addWidget(lblFolder);
    horizontalLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    lblName = new QLabel(form);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    horizontalLayout->addWidget(lblName);
    retranslateUi(form);
}

void Ui::FileStatus::retranslateUi(QWidget* form)
{
    form->setWindowTitle(QString());
    lblFolder->setText(QCoreApplication::translate("FileStatus", "Folder"));
    lblName->setText(QCoreApplication::translate("FileStatus", "File Name"));
}

FileStatusWidget::FileStatusWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    if (globals && globals->style)
        globals->style->applyTo(this);
    const bool small = globals && globals->settings.value(QStringLiteral("/Preferences/Display/smallUI"), false).toBool();
    setFont(QFont(QStringLiteral("Lucida Grande"), small ? 9 : 11));
    const QString support = globals ? globals->systemHome.toQString() : QString();
    lblFolderIcon->setPixmap(sharedIcon(support + QStringLiteral("/images/folder.svg")).pixmap(16, 16));
    lblFolderIcon->setFixedSize(16, 16);
    // Texts that come from files are shown as they are, never as markup.
    lblFolder->setTextFormat(Qt::PlainText);
    lblName->setTextFormat(Qt::PlainText);
    lblFolder->setMinimumWidth(10);
    lblName->setMinimumWidth(10);
    connect(Commander::instance(), &Commander::hotnessChanged, this, &FileStatusWidget::hotnessChanged);
    updateUi();
}

FileStatusWidget::~FileStatusWidget()
{
    release();
}

void FileStatusWidget::release()
{
    if (m_version)
        removeAsset(BaseAssetPtr(m_version.get()));
    if (m_master)
        removeAsset(BaseAssetPtr(m_master.get()));
    m_version = AssetPtr<VersionAsset>();
    m_master = AssetPtr<ImageMasterAsset>();
}

void FileStatusWidget::hotnessChanged(AssetPtr<VersionAsset> newhot)
{
    release();
    m_version = newhot;
    if (m_version) {
        m_master = AssetPtr<ImageMasterAsset>(m_version->imageMaster());
        AutoUser user;
        for (Asset* asset : {static_cast<Asset*>(m_version.get()), static_cast<Asset*>(m_master.get())}) {
            if (!asset)
                continue;
            addAsset(BaseAssetPtr(asset), 0);
            user.add(asset);
            if (!asset->valid())
                startAsset(BaseAssetPtr(asset));
        }
    }
    updateUi();
}

void FileStatusWidget::updateUi()
{
    AutoUser user;
    if (m_version)
        user.add(m_version.get());
    if (m_master)
        user.add(m_master.get());
    if (!m_version) {
        lblName->setText(QString());
        lblName->setToolTip(QString());
    } else if (m_version->valid()) {
        lblName->setText(m_version->versionName());
    }
    if (!m_master) {
        lblFolder->setText(QString());
        lblFolder->setToolTip(QString());
        lblFolderIcon->setToolTip(QString());
        lblFolderIcon->hide();
    } else if (m_master->valid()) {
        const QString file = m_master->filePathName().toQString();
        const QString folder = QFileInfo(file).absolutePath();
        const QString folderTip = pathToolTip(folder);
        lblFolder->setText(QDir(folder).dirName());
        lblFolder->setToolTip(folderTip);
        lblFolderIcon->setToolTip(folderTip);
        lblFolderIcon->show();
        lblName->setToolTip(pathToolTip(file));
    }
}

void FileStatusWidget::assetComplete(const BaseAssetPtr& asset, int error)
{
    Q_UNUSED(error);
    if ((m_version && asset.get() == m_version.get()) || (m_master && asset.get() == m_master.get()))
        updateUi();
}

void FileStatusWidget::assetChanged(const BaseAssetPtr& asset)
{
    if (m_version && asset.get() == m_version.get() && m_version->valid()
        && lblName->text() != m_version->versionName())
        updateUi();
}
