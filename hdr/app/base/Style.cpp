#include "app/base/Style.h"

#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QStyleFactory>
#include <QVariant>

const QString Style::DEFAULT_STYLE_SHEET_PATH = QStringLiteral(":/resources/style/style.css");

void Style::applyStyleSheet(QWidget* widget, QString const& path)
{
    QFile file(path);
    if (!widget || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    widget->setStyleSheet(QString::fromLatin1(bytes));
}

HDRProxyStyle::HDRProxyStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int HDRProxyStyle::styleHint(StyleHint hint, QStyleOption const* option, QWidget const* widget,
                             QStyleHintReturn* returnData) const
{
    if (hint == QStyle::SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QDockWidget* UIUtils::createCustomizedDockWidget(QWidget* parent)
{
    auto* dock = new QDockWidget(parent, Qt::WindowFlags());
    dock->setProperty("name", "leftdock");
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setTitleBarWidget(new QWidget(dock));
    return dock;
}

QMainWindow* UIUtils::createCustomizedMainWindow(QWidget* parent, Qt::WindowFlags flags)
{
    auto* window = new QMainWindow(parent, flags);
    window->setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    return window;
}
