// A collapsible panel of a tool box: a header line above one content widget.
// The triangle or the caption opens and closes it; the pin button asks the
// tool box to move it into the pinned area. Its open and pinned states, its
// place among pinned panels and its pinned size are kept in the preferences
// under "LastRun/<location>/<name>".
//
// The style sheet finds panels by the class names DWidget and DWidgetHeader
// and the content frame by its "underline" property.
#pragma once

#include "core/base/BString.h"

#include <QFrame>

class DWidgetHeader;
class QLabel;
class QVBoxLayout;

class DWidget : public QFrame
{
    Q_OBJECT

public:
    DWidget(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {},
            QWidget* titleWidget = nullptr);
    ~DWidget() override;

    // The content; subclasses elsewhere return their own view.
    virtual QWidget* widget();
    // The first call drops the placeholder; later contents are added below
    // the earlier ones, which stay.
    void setWidget(QWidget* widget);
    // The parent for content made in place, with the panel's fonts already
    // set: content created under it is taken by setWidget() without a move,
    // so its widgets are not restyled a second time.
    QWidget* contentParent();
    QWidget* titleWidget() const;
    virtual void setTitleWidget(QWidget* widget);
    DWidgetHeader* header() const { return m_header; }
    // The frame around the content; its "underline" property draws the
    // separator below the panel.
    QFrame* contentFrame() const { return m_frame; }
    void hidePin(bool hide);
    void setVisibilityForDisclose(bool visible);

    void setFixedHeightWhenOpen(bool fixed);
    bool fixedHeightWhenOpen() const { return m_fixedHeightWhenOpen; }
    int pinnedOrder() const { return m_pinnedOrder; }
    void setPinnedOrder(int order) { m_pinnedOrder = order; }
    bool isOpened() const { return m_opened; }
    bool isPinned() const { return m_pinned; }

    // ---- stored state, below settingsKey() ----
    QString settingsKey() const;
    // The key of a panel named `name` placed at `location`, for a panel not
    // made yet.
    static QString settingsKeyFor(const QString& location, const QString& name);
    void saveOpenedState(bool opened);
    bool getSavedOpenedState() const; // default true
    void savePinnedState(bool pinned);
    bool getSavedPinnedState() const; // default false
    void savePinnedOrder(int order);
    int getSavedPinnedOrder(int fallback) const; // negative reads as -1
    void writePinnedSize();
    void restorePinnedSize(); // only a size positive in both directions

    // Applies a state without storing it.
    void setOpenHelper(bool open);

    QSize sizeHint() const override;

    // Written directly by the tool box that holds the panel.
    bool underline = true; // the content frame's "underline" back in its page
    BString location;      // "<tool box object name>/<tab name>"
    int homePosition = -1; // index in its page
    QWidget* homePage = nullptr;

public slots:
    void setOpen(bool opened);
    void setPinned(bool pinned);

signals:
    void pinned(DWidget* who, bool pinState);
    void sizeChanged(QWidget* who);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setContentFonts();

    QVBoxLayout* m_layout;
    QLabel* m_placeholder;
    DWidgetHeader* m_header;
    QWidget* m_widget;
    QFrame* m_frame;
    bool m_pinned = false;
    bool m_opened = false;
    int m_pinnedOrder = -1;
    bool m_fixedHeightWhenOpen = false;
};
