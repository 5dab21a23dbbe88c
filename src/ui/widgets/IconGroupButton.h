// A segmented control: CIconButtons with integer ids drawn as one capsule,
// exclusive by default. Buttons are only ever added, under unique ids.
#pragma once

#include <QMap>
#include <QSizePolicy>
#include <QWidget>

class CIconButton;
class QAbstractButton;
class QButtonGroup;
class QGridLayout;

class IconGroupButton : public QWidget
{
    Q_OBJECT

public:
    explicit IconGroupButton(QWidget* parent = nullptr);

    // A null button is ignored; a used id is logged and changes nothing.
    void addButton(CIconButton* button, int id);
    CIconButton* button(int id) const;
    CIconButton* checkedButton() const;
    bool exclusive() const;
    void setExclusive(bool exclusive);

    virtual QSizePolicy sizePolicy() const;

signals:
    void buttonClicked(CIconButton* pButton);
    void buttonClicked(int nId);

protected slots:
    void groupBtnClicked(QAbstractButton* button);
    void groupBtnToggled(bool checked);
    void groupBtnPressed(int id);
    void groupBtnReleased(int id);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* m_group;
    QGridLayout* m_layout;
    int m_widest = -1;
    int m_tallest = -1;
    QMap<int, CIconButton*> m_buttons;
};
