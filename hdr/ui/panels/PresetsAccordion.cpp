#include "ui/panels/PresetsAccordion.h"

#include "app/base/HDRException.h"
#include "app/base/Style.h"
#include "ui/panels/PresetsAccordionForm.h"
#include "ui/widgets/dialogs/PresetSaveDialog.h"
#include "ui/widgets/thumbs/PresetThumbnailItem.h"
#include "ui/widgets/thumbs/PresetsScene.h"

#include "core/state/UserPrompt.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace {

// The tallest the view grows; narrow screens get two thirds of it.
constexpr int kMaxPresetsViewHeight = 306;
constexpr int kNarrowScreenWidth = 699;

QString zandrelTitle()
{
    return QCoreApplication::translate("PresetsAccordion", "Zandrel HDR");
}

} // namespace

// --- PresetsView ------------------------------------------------------------

PresetsView::PresetsView(QWidget* parent) : QGraphicsView(parent), m_scene(new PresetsScene(this))
{
    configView();
    setScene(m_scene);
    connect(m_scene, &PresetsScene::loadStarted, this, &PresetsView::loadStarted);
    connect(m_scene, &PresetsScene::loadFinished, this, &PresetsView::loadFinished);
    connect(m_scene, &QGraphicsScene::sceneRectChanged, this, &PresetsView::onSceneRectChanged);
}

PresetsView::ScreenWidth& PresetsView::screenWidth()
{
    static ScreenWidth width = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry().width() : 0;
    };
    return width;
}

void PresetsView::configView()
{
    setMouseTracking(true);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setRubberBandSelectionMode(Qt::IntersectsItemBoundingRect);
    setDragMode(QGraphicsView::NoDrag);
    setInteractive(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

PresetsController* PresetsView::presetsController() const
{
    return m_scene;
}

void PresetsView::resetFocus()
{
    if (QGraphicsItem* focused = m_scene->focusItem()) {
        focused->setSelected(false);
        m_scene->clearFocus();
        m_scene->setFocusItem(nullptr);
        m_focusReset = true;
    }
    viewport()->update();
}

void PresetsView::onSceneRectChanged(QRectF const& rect)
{
    const int before = viewport()->height();
    const int capped = std::min(int(rect.height()), kMaxPresetsViewHeight);
    const int factor = screenWidth()() > kNarrowScreenWidth ? 3 : 2;
    setFixedHeight(capped * factor / 3);
    if (height() != before)
        emit viewHeightChanged();
}

void PresetsView::mousePressEvent(QMouseEvent* event)
{
    QGraphicsItem* focusBefore = m_scene->focusItem();
    QGraphicsView::mousePressEvent(event);
    const QList<QGraphicsItem*> under = items(event->pos());
    if (under.isEmpty())
        return;
    // The tile itself rather than its picture or loading children.
    QGraphicsItem* pressed = under.last();
    while (pressed->parentItem())
        pressed = pressed->parentItem();
    if (pressed != focusBefore || m_focusReset) {
        if (focusBefore && focusBefore != pressed)
            focusBefore->setSelected(false);
        pressed->setFocus();
        // The standard handling may have selected it already, which applied
        // the preset once: once is what a press does.
        if (!pressed->isSelected())
            pressed->setSelected(true);
        m_focusReset = false;
        viewport()->update();
    }
}

// --- PresetsAccordion -------------------------------------------------------

PresetsAccordion::PresetsAccordion(QWidget* parent) : QWidget(parent), m_ui(new Ui_PresetsAccordion)
{
    m_ui->setupUi(this);
    Style::applyStyleSheet(this, QStringLiteral(":/resources/style/presetsaccordion.css"));
    auto* menu = new QMenu(m_ui->optPushButton);
    m_saveAction = menu->addAction(QCoreApplication::translate("PresetsAccordion", "Save"), this,
                                   &PresetsAccordion::savePreset);
    menu->addAction(QCoreApplication::translate("PresetsAccordion", "Load"), this, &PresetsAccordion::loadPreset);
    m_deleteAction = menu->addAction(QCoreApplication::translate("PresetsAccordion", "Delete"), this,
                                     &PresetsAccordion::deletePreset);
    menu->addAction(QCoreApplication::translate("PresetsAccordion", "Reset"), this, &PresetsAccordion::resetPresets);
    m_deleteAction->setEnabled(false);
    m_ui->optPushButton->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, &PresetsAccordion::enableDeleteIfHasFocusItem);
    connect(m_ui->savePushButton, &QPushButton::clicked, this, &PresetsAccordion::savePreset);
    connect(m_ui->accordionToolButton, &QToolButton::toggled, this, &PresetsAccordion::updateAccordionToggled);
    connect(m_ui->accordionGraphicsView, &PresetsView::viewHeightChanged, this,
            &PresetsAccordion::onViewHeightChanged);
}

PresetsAccordion::~PresetsAccordion()
{
    delete m_ui;
}

PresetsAccordion::DialogRunner& PresetsAccordion::dialogRunner()
{
    static DialogRunner runner = [](PresetSaveDialog* dialog) { return dialog->exec(); };
    return runner;
}

PresetsAccordion::FileQuery& PresetsAccordion::fileQuery()
{
    static FileQuery query = [](QWidget* parent, QString const& caption, QString const& filter) {
        return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
    };
    return query;
}

PresetsView* PresetsAccordion::presetsView() const
{
    return m_ui->accordionGraphicsView;
}

void PresetsAccordion::setToggleState(bool open)
{
    m_ui->accordionToolButton->setChecked(open);
}

void PresetsAccordion::setSaveEnabled(bool enabled)
{
    m_ui->savePushButton->setEnabled(enabled);
    m_saveAction->setEnabled(enabled);
}

void PresetsAccordion::guarded(char const* operation, std::function<void()> const& work)
{
    try {
        work();
    } catch (HDRException const& error) {
        qWarning("PresetsAccordion::%s: %s", operation, error.what());
        UserPrompt::show(UserPrompt::Critical, zandrelTitle(), error.message());
    } catch (std::exception const& error) {
        qWarning("PresetsAccordion::%s: %s", operation, error.what());
        UserPrompt::show(UserPrompt::Critical, zandrelTitle(), QString::fromLocal8Bit(error.what()));
    }
}

void PresetsAccordion::updateAccordionToggled(bool isToggled)
{
    PresetsView* view = presetsView();
    view->setVisible(isToggled);
    m_ui->accordionToolButton->setArrowType(isToggled ? Qt::DownArrow : Qt::RightArrow);
    setFixedHeight(isToggled ? view->height() + titleHeight() : titleHeight());
}

void PresetsAccordion::onViewHeightChanged()
{
    if (!presetsView()->isHidden())
        setFixedHeight(presetsView()->height() + titleHeight());
}

void PresetsAccordion::savePreset()
{
    PresetsScene* scene = presetsView()->presetsScene();
    for (;;) {
        PresetSaveDialog dialog(parentWidget());
        if (dialogRunner()(&dialog) != QDialog::Accepted)
            return;
        const QString name = dialog.presetName();
        if (name.isEmpty()) {
            UserPrompt::show(UserPrompt::Critical, zandrelTitle(),
                             QStringLiteral("\t\n") +
                                 QCoreApplication::translate("PresetsAccordion", "You must type a file name.") +
                                 QStringLiteral("\t\n"));
            continue;
        }
        // A name that would leave the user folder is refused with its reason
        // and asked for again, like an empty one.
        const QString refused = scene->refusedPresetName(name);
        if (!refused.isEmpty()) {
            UserPrompt::show(UserPrompt::Critical, zandrelTitle(), refused);
            continue;
        }
        guarded("savePreset", [scene, &name] { scene->savePreset(name); });
        return;
    }
}

void PresetsAccordion::loadPreset()
{
    const QString path = fileQuery()(this, QCoreApplication::translate("PresetsAccordion", "Open"),
                                     QCoreApplication::translate("PresetsAccordion", "Optimization Files(*.hdrParams);;*.*"));
    if (path.isEmpty())
        return;
    guarded("loadPreset", [this, &path] { presetsView()->presetsController()->asyncLoadPresetFromFile(path); });
}

void PresetsAccordion::resetPresets()
{
    const QString text =
        QCoreApplication::translate("PresetsAccordion",
                                    "All the presets that you have saved will be deleted and the default\n"
                                    "presets will be stored. Continue?");
    if (!UserPrompt::ask(zandrelTitle(), text))
        return;
    guarded("resetPresets", [this] { presetsView()->presetsController()->resetPresets(); });
}

void PresetsAccordion::deletePreset()
{
    guarded("deletePreset", [this] { presetsView()->presetsController()->deleteFocusedPreset(); });
}

void PresetsAccordion::enableDeleteIfHasFocusItem()
{
    m_deleteAction->setEnabled(presetsView()->presetsScene()->focusItem() != nullptr);
}
