#include "ui/viewer/display/SoftProofingMenu.h"

#include "color/SoftProofingData.h"
#include "core/state/Globals.h"
#include "ui/base/SharedIcons.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>

SoftProofingMenu::SoftProofingMenu(const QString& title, QWidget* parent) : QMenu(title, parent)
{
    SoftProofingHooks::current()->applyStyle(this);
    connect(this, &QMenu::aboutToShow, this, static_cast<void (SoftProofingMenu::*)()>(&SoftProofingMenu::aboutToShow));
    connect(this, &QMenu::triggered, this,
            static_cast<void (SoftProofingMenu::*)(QAction*)>(&SoftProofingMenu::triggered));
    connect(menuAction(), &QAction::triggered, this,
            static_cast<void (SoftProofingMenu::*)(bool)>(&SoftProofingMenu::triggered));
    connect(SoftProofingHooks::current(), &SoftProofingHooks::handleToggleSoftProofing, this, &SoftProofingMenu::toggleSoftProofing);
}

void SoftProofingMenu::setIsOnToolbar(bool onToolbar)
{
    m_isOnToolbar = onToolbar;
    if (!onToolbar)
        return;
    QAction* action = menuAction();
    action->setCheckable(true);
    action->setChecked(globals && globals->useSoftProofing);
    if (globals)
        action->setIcon(sharedIcon(globals->systemHome.toQString() + QStringLiteral("/images/softproof.svg")));
}

void SoftProofingMenu::aboutToShow()
{
    clear();
    SoftProofingDataController* controller = globals ? globals->softProofingDataController : nullptr;
    if (!controller)
        return;
    const QString current = globals->softProofingProfile.toQString();
    for (int i = 0; i < controller->count(); ++i) {
        SoftProofingData* entry = controller->getData(i);
        const QString path = QFileInfo(entry->profileFullPath()).absoluteFilePath();
        QAction* action = addAction(entry->profileFileName());
        action->setCheckable(true);
        action->setData(path);
        action->setChecked(path == current);
    }
}

void SoftProofingMenu::triggered(QAction* action)
{
    if (!action || !globals)
        return;
    globals->setSoftProofingProfile(BString(action->data().toString()));
    SoftProofingHooks::current()->guiSettingsChanged();
}

void SoftProofingMenu::triggered(bool)
{
    toggleSoftProofing(false);
}

void SoftProofingMenu::toggleSoftProofing(bool)
{
    if (!m_isOnToolbar || !globals)
        return;
    globals->setUseSoftProofing(!globals->useSoftProofing);
    SoftProofingHooks::current()->guiSettingsChanged();
    menuAction()->setChecked(globals->useSoftProofing);
}
