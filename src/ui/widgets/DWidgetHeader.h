// The header line of a collapsible panel: disclosure triangle, caption,
// optional extra title widget and pin button. The style sheet finds it by its
// class name and the caption by the object name "dwidget_header_label".
#pragma once

#include <QFrame>

class Ui_DWidgetHeader;

class DWidgetHeader : public QFrame
{
    Q_OBJECT

public:
    explicit DWidgetHeader(QWidget* parent = nullptr);
    ~DWidgetHeader() override;

    // Set the buttons' check states without emitting.
    void setOpen(bool open);
    void setPinned(bool pinned);
    void hidePin(bool hide);

    void addExtraTitleWidget(QWidget* widget);
    QWidget* titleWidget() const { return m_titleWidget; }
    void setTitleText(const QString& text);
    QString titleText() const;
    // The caption's font.
    void setFont(const QFont& font);
    void setVisibilityForDisclose(bool visible);

signals:
    void openStateChanged(bool open);
    void pinnedStateChanged(bool pinned);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Ui_DWidgetHeader* m_ui;
    QWidget* m_titleWidget = nullptr;
    bool m_discloseHidden = false;
};
