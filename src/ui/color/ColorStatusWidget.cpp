#include "ui/color/ColorStatusWidget.h"

#include "core/state/Globals.h"
#include "ui/base/SharedIcons.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/color/CRGBStatusWidget.h"
#include "ui/frame/TarvelMainWindow.h"
#include "ui/viewer/display/SoftProofingMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QSpacerItem>

namespace {

// The main window's actions the toggles mirror.
constexpr int kStripWarningAction = 123; // "Toggle Clipping Warning"
constexpr int kStripLockAction = 58;     // "Lock Position and Zoom"
constexpr int kStripMultiViewAction = 57; // "Toggle Multi-Image View"
constexpr int kStripSoftProofAction = 150; // "Toggle Soft Proofing"

QToolButton* stripButton(QWidget* form, const char* name)
{
    auto* button = new QToolButton(form);
    button->setObjectName(QLatin1String(name));
    button->setIconSize(QSize(20, 20));
    button->setCheckable(true);
    button->setAutoRaise(true);
    return button;
}

// The lock button's pair of pictures, made once per support folder: an
// icon of SVG files parses each file as it is added.
QIcon lockIcon(const QString& images)
{
    static QHash<QString, QIcon> made;
    auto found = made.constFind(images);
    if (found != made.constEnd())
        return *found;
    const QString on = images + QStringLiteral("/lock.svg");
    const QString off = images + QStringLiteral("/unlock.svg");
    QIcon lock;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active}) {
        lock.addFile(on, QSize(14, 14), mode, QIcon::On);
        lock.addFile(off, QSize(14, 14), mode, QIcon::Off);
    }
    // Files missing now may come later: only a whole pair is kept.
    if (QFile::exists(on) && QFile::exists(off))
        made.insert(images, lock);
    return lock;
}

void stripGap(QHBoxLayout* layout, int width)
{
    layout->addItem(new QSpacerItem(width, 1, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

} // namespace

void Ui::ColorStatus::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("ColorStatus"));
    form->resize(374, 29);
    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(2);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    rgbWidget = new CRGBStatusWidget(form);
    rgbWidget->setObjectName(QStringLiteral("rgbWidget"));
    horizontalLayout->addWidget(rgbWidget);
    stripGap(horizontalLayout, 20);
    btnSoftProof = stripButton(form, "btnSoftProof");
    btnSoftProof->setPopupMode(QToolButton::MenuButtonPopup);
    horizontalLayout->addWidget(btnSoftProof);
    stripGap(horizontalLayout, 20);
    btnMultiView = stripButton(form, "btnMultiView");
    horizontalLayout->addWidget(btnMultiView);
    btnLock = stripButton(form, "btnLock");
    horizontalLayout->addWidget(btnLock);
    btnWarning = stripButton(form, "btnWarning");
    horizontalLayout->addWidget(btnWarning);
    stripGap(horizontalLayout, 10);
    retranslateUi(form);
}

void Ui::ColorStatus::retranslateUi(QWidget* form)
{
    Q_UNUSED(form)
    btnSoftProof->setText(QCoreApplication::translate("ColorStatus", "Soft Proofing"));
    btnMultiView->setText(QCoreApplication::translate("ColorStatus", "MultiView"));
    btnMultiView->setToolTip(QCoreApplication::translate("ColorStatus", "Toggle Multi-Image View"));
    btnLock->setText(QCoreApplication::translate("ColorStatus", "Lock"));
    btnLock->setToolTip(QCoreApplication::translate("ColorStatus", "Lock Position and Zoom"));
    btnWarning->setText(QCoreApplication::translate("ColorStatus", "Warning"));
    btnWarning->setToolTip(QCoreApplication::translate("ColorStatus", "Toggle Clipping Warning"));
}

ColorStatusWidget::ColorStatusWidget(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    if (globals && globals->style)
        globals->style->applyTo(this);
    const bool small = globals && globals->settings.value(QStringLiteral("/Preferences/Display/smallUI"), false).toBool();
    setFont(QFont(QStringLiteral("Lucida Grande"), small ? 9 : 11));

    const QString images = (globals ? globals->systemHome.toQString() : QString()) + QStringLiteral("/images");
    btnSoftProof->setIcon(sharedIcon(images + QStringLiteral("/softproof.svg")));
    btnMultiView->setIcon(sharedIcon(images + QStringLiteral("/thumbs.svg")));
    btnWarning->setIcon(sharedIcon(images + QStringLiteral("/warning.svg")));
    for (QToolButton* button : {btnSoftProof, btnMultiView, btnWarning})
        button->setIconSize(QSize(14, 14));
    btnLock->setIcon(lockIcon(images));

    m_softProofingMenu = new SoftProofingMenu(tr("Soft Proofing"), this);
    m_softProofingMenu->setIsOnToolbar(true);
    btnSoftProof->setMenu(m_softProofingMenu);
    btnSoftProof->setToolTip(tr("Soft Proofing"));

    // The main window stores itself in the globals before it builds its
    // status bar; a strip made elsewhere has no actions to follow.
    TarvelMainWindow* main = globals ? globals->mainWindow : nullptr;
    QAction* warning = main ? main->action(kStripWarningAction) : nullptr;
    // A button whose action exists starts from the action, so that both
    // agree from the start; the preference serves only without one.
    auto start = [](QToolButton* button, QAction* action, bool preference) {
        button->setCheckable(true);
        button->setChecked(action ? action->isChecked() : preference);
    };
    start(btnWarning, warning, false);
    QAction* lockAction = main ? main->action(kStripLockAction) : nullptr;
    QAction* multiView = main ? main->action(kStripMultiViewAction) : nullptr;
    QAction* softProof = main ? main->action(kStripSoftProofAction) : nullptr;
    start(btnLock, lockAction, globals && globals->lockZoom);
    start(btnMultiView, multiView, globals && globals->multiView);
    start(btnSoftProof, softProof, globals && globals->useSoftProofing);

    const std::pair<QToolButton*, QAction*> pairs[4] = {
        {btnWarning, warning}, {btnLock, lockAction}, {btnMultiView, multiView}, {btnSoftProof, softProof}};
    for (const auto& [button, action] : pairs) {
        if (!action)
            continue;
        connect(action, &QAction::toggled, button, &QAbstractButton::setChecked);
        connect(button, &QAbstractButton::toggled, action, &QAction::setChecked);
    }
}
