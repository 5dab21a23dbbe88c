#include "ui/browser/grid/CImageCountWidget.h"

#include "commands/selection/SelectionList.h"
#include "core/state/Globals.h"
#include "ui/base/ZandrelStyle.h"
#include "ui/filter/ThumbFilter.h"
#include "ui/browser/grid/ThumbView.h"
#include "ui/frame/UberWindow.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

CImageCountWidget::CImageCountWidget(QWidget* parent) : QWidget(parent), m_countLabel(new QLabel(this))
{
    if (globals && globals->style) {
        globals->style->applyTo(this);
        setPalette(globals->style->palette());
    }
    setFont(QFont(QStringLiteral("Lucida Grande"), 11));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_countLabel);
    if (globals)
        globals->imageCountWidget = this;
    imageCountChanged();
}

QString CImageCountWidget::text() const
{
    return m_countLabel->text();
}

void CImageCountWidget::imageCountChanged()
{
    int total = 0;
    int shown = 0;
    int selected = 0;
    UberWindow* window = globals ? globals->getTopWindow() : nullptr;
    auto* view = window ? dynamic_cast<ThumbView*>(window->thumbnailView()) : nullptr;
    if (view && view->filter()) {
        const ThumbFilter* filter = view->filter();
        total = filter->entries() ? filter->entries()->size() : 0;
        shown = filter->shownCount();
        selected = view->selection()->selected().size();
    }
    QString text = selected > 0
                       ? QCoreApplication::translate("QObject", "%1 selected of %2 image(s)").arg(selected).arg(shown)
                       : tr("%1 image(s)").arg(shown);
    if (total != shown)
        text += QCoreApplication::translate("QObject", " (%1 hidden)").arg(total - shown);
    m_countLabel->setText(text);
}
