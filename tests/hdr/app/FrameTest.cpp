// The frameless main frame: geometry, window states, moving and resizing,
// the close question, help, style sheets and the application style.
#include "HDRAppTestSupport.h"

#include "app/HDRFrame.h"
#include "app/base/HDRStackedWidget.h"
#include "app/base/I18nSelector.h"
#include "app/base/Style.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Sends a press at `from` and a move to `to` (screen coordinates).
void drag(QWidget* widget, QPoint from, QPoint to)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(to), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

FrameBorder* border(HDRFrame& frame, FrameBorder::BorderType type)
{
    for (FrameBorder* b : frame.findChildren<FrameBorder*>())
        if (b->borderType() == type)
            return b;
    return nullptr;
}

QWidget* strip(HDRFrame& frame)
{
    return frame.findChild<DragableSystemMenu*>();
}

struct Restored
{
    std::unique_ptr<HDRFrame> frame{new HDRFrame(new QLabel("main"))};
    explicit Restored(QRect normal = QRect(50, 40, 1100, 800))
    {
        frame->setNormalGeometry(normal);
        frame->restoreWnd();
    }
};

TEST(HDRFrameTest, NormalGeometryFromTheDesktop)
{
    struct Case
    {
        QSize desktop;
        QRect normal;
    };
    const std::vector<Case> cases{
        {{1440, 900}, {120, 66, 1200, 768}},
        {{1000, 800}, {0, 16, 1000, 768}},
        {{1201, 769}, {0, 0, 1200, 768}}, // halves rounded toward zero
        {{1200, 600}, {0, 0, 1200, 768}}, // never above the origin
        {{3840, 1080}, {1320, 156, 1200, 768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HDRFrame::normalGeometryFor(c.desktop), c.normal) << c.desktop.width() << "x" << c.desktop.height();
}

TEST(HDRFrameTest, BuildsMaximisedWithNamedParts)
{
    auto* main = new QLabel("main");
    HDRFrame frame(main);
    EXPECT_TRUE(frame.isMaximised());
    EXPECT_EQ(frame.geometry(), available());
    EXPECT_EQ(frame.minimumSize(), available().size());
    EXPECT_EQ(frame.normalGeometry(), HDRFrame::normalGeometryFor(QGuiApplication::primaryScreen()->virtualGeometry().size()));
    EXPECT_TRUE(frame.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(frame.windowTitle(), "ZandrelHDR");
    EXPECT_FALSE(frame.windowIcon().isNull());
    EXPECT_FALSE(frame.styleSheet().isEmpty());
    EXPECT_EQ(main->parentWidget()->parentWidget(), &frame);

    EXPECT_EQ(frame.property("name").toString(), "appframe");
    EXPECT_EQ(main->property("name").toString(), "mainwidget");
    EXPECT_EQ(strip(frame)->property("name").toString(), "systemmenu");
    EXPECT_EQ(strip(frame)->height(), 34);
    EXPECT_EQ(frame.findChildren<FrameBorder*>().size(), 8);
    for (FrameBorder* b : frame.findChildren<FrameBorder*>())
        EXPECT_EQ(b->property("name").toString(), "border");
    const std::vector<std::pair<const char*, const char*>> buttons{{"m_close", "appleclose"}, {"m_min", "applemin"},
                                                                   {"m_max", "applemax"},     {"m_restore", "applerestore"},
                                                                   {"m_help", "applehelp"}};
    for (auto const& [object, name] : buttons)
        EXPECT_EQ(frame.systemMenu()->button(object)->property("name").toString(), name) << object;
    EXPECT_EQ(frame.findChild<QLabel*>("m_appname")->property("name").toString(), "appname");
    // Only one of maximise and restore is offered.
    EXPECT_TRUE(frame.systemMenu()->button("m_max")->isHidden());
    EXPECT_FALSE(frame.systemMenu()->button("m_restore")->isHidden());
}

TEST(HDRFrameTest, ButtonsAndDoubleClickToggleTheState)
{
    HDRFrame frame(new QLabel("main"));
    SystemMenu* menu = frame.systemMenu();
    menu->button("m_restore")->click();
    EXPECT_FALSE(frame.isMaximised());
    EXPECT_EQ(frame.minimumSize(), QSize(1024, 768));
    EXPECT_FALSE(menu->button("m_max")->isHidden());
    EXPECT_TRUE(menu->button("m_restore")->isHidden());

    menu->button("m_max")->click();
    EXPECT_TRUE(frame.isMaximised());
    EXPECT_EQ(frame.geometry(), available());
    EXPECT_TRUE(menu->button("m_max")->isHidden());

    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(strip(frame), &twice);
    EXPECT_FALSE(frame.isMaximised());
    EXPECT_FALSE(menu->button("m_max")->isHidden());
    QCoreApplication::sendEvent(strip(frame), &twice);
    EXPECT_TRUE(frame.isMaximised());
    EXPECT_FALSE(menu->button("m_restore")->isHidden());
}

TEST(HDRFrameTest, DraggingTheStripMovesTheRestoredFrame)
{
    Restored r(QRect(50, 40, 1100, 800));
    HDRFrame& frame = *r.frame;
    drag(strip(frame), QPoint(300, 50), QPoint(330, 90));
    EXPECT_EQ(frame.geometry(), QRect(80, 80, 1100, 800));
    EXPECT_EQ(frame.normalGeometry(), QRect(80, 80, 1100, 800));

    // The strip would leave the screen: undone.
    for (QPoint to : {QPoint(300, -50), QPoint(300, 50 + available().height() - 34 - 80)}) {
        drag(strip(frame), QPoint(300, 50), to);
        EXPECT_EQ(frame.geometry(), QRect(80, 80, 1100, 800));
    }

    // Maximise and restore bring back the last normal geometry.
    frame.maxWnd();
    drag(strip(frame), QPoint(300, 50), QPoint(400, 150)); // maximised: ignored
    EXPECT_EQ(frame.geometry(), available());
    frame.restoreWnd();
    EXPECT_EQ(frame.geometry(), QRect(80, 80, 1100, 800));
}

TEST(HDRFrameTest, EachBorderResizesItsEdges)
{
    struct Case
    {
        FrameBorder::BorderType type;
        QRect expected; // from (50, 40, 1100, 800) dragged by (+10, +20)
        Qt::CursorShape cursor;
    };
    const std::vector<Case> cases{
        {FrameBorder::Top, QRect(QPoint(50, 60), QPoint(1149, 839)), Qt::SizeVerCursor},
        {FrameBorder::Bottom, QRect(QPoint(50, 40), QPoint(1149, 859)), Qt::SizeVerCursor},
        {FrameBorder::Left, QRect(QPoint(60, 40), QPoint(1149, 839)), Qt::SizeHorCursor},
        {FrameBorder::Right, QRect(QPoint(50, 40), QPoint(1159, 839)), Qt::SizeHorCursor},
        {FrameBorder::TopLeft, QRect(QPoint(60, 60), QPoint(1149, 839)), Qt::SizeFDiagCursor},
        {FrameBorder::TopRight, QRect(QPoint(50, 60), QPoint(1159, 839)), Qt::SizeBDiagCursor},
        {FrameBorder::BottomLeft, QRect(QPoint(60, 40), QPoint(1149, 859)), Qt::SizeBDiagCursor},
        {FrameBorder::BottomRight, QRect(QPoint(50, 40), QPoint(1159, 859)), Qt::SizeFDiagCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        Restored r;
        FrameBorder* b = border(*r.frame, c.type);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(b, &enter);
        EXPECT_EQ(b->cursor().shape(), c.cursor);
        // Two steps: the second is measured from where the first ended.
        drag(b, QPoint(500, 500), QPoint(505, 510));
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(510, 520), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(b, &move);
        EXPECT_EQ(r.frame->geometry(), c.expected);
        EXPECT_EQ(r.frame->normalGeometry(), c.expected);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(b, &leave);
        EXPECT_EQ(b->cursor().shape(), Qt::ArrowCursor);
    }
    // The minimum size holds while shrinking.
    Restored r(QRect(50, 40, 1030, 780));
    drag(border(*r.frame, FrameBorder::BottomRight), QPoint(500, 500), QPoint(400, 400));
    EXPECT_EQ(r.frame->size(), QSize(1024, 768));
}

TEST(HDRFrameTest, MaximisedBordersNeitherResizeNorShowACursor)
{
    HDRFrame frame(new QLabel("main"));
    for (FrameBorder* b : frame.findChildren<FrameBorder*>()) {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(b, &enter);
        EXPECT_FALSE(b->testAttribute(Qt::WA_SetCursor));
        drag(b, QPoint(500, 500), QPoint(520, 530));
        EXPECT_EQ(frame.geometry(), available());
    }
}

// A page child answering the frame's close question.
class Answer : public QObject
{
public:
    Answer(QObject* parent, bool accept) : QObject(parent), m_accept(accept) {}
    bool event(QEvent* e) override { return e->type() == CloseEvent ? m_accept : QObject::event(e); }

private:
    bool m_accept;
};

TEST(HDRFrameTest, CloseAsksTheMainWidget)
{
    for (bool accept : {false, true}) {
        auto* pages = new HDRStackedWidget;
        auto* page = new QWidget;
        new Answer(page, accept);
        pages->addWidget(page);
        HDRFrame frame(pages);
        frame.show();
        frame.systemMenu()->button("m_close")->click();
        EXPECT_EQ(frame.isVisible(), !accept);
    }
}

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(QUrl const& url) { urls << url; }
};

TEST(HDRFrameTest, HelpOpensTheBracketedPhotosPage)
{
    // The program's settings in a folder of this run.
    static QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    HDRFrame frame(new QLabel("main"));
    struct Case
    {
        QString address; // empty: not set
        QString opened;  // empty: nothing opened
    };
    const std::vector<Case> cases{
        {"", ""},
        {"http://help.example/hdr/", ""},
        {"https://help.example/hdr/index.html",
         "https://help.example/hdr/index.html#href=h1_Combining_bracketed_photos.html"},
    };
    for (const Case& c : cases) {
        QSettings settings("Moxlet", "Zandrel HDR");
        if (c.address.isEmpty())
            settings.remove("HelpAddress");
        else
            settings.setValue("HelpAddress", c.address);
        settings.sync();
        catcher.urls.clear();
        frame.systemMenu()->button("m_help")->click();
        EXPECT_EQ(catcher.urls.isEmpty() ? QString() : catcher.urls[0].toString(), c.opened) << c.address.toStdString();
    }
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
}

TEST(StyleTest, SheetsAndTheApplicationStyle)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("sheet.css"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("QLabel { color: red; }\0ignored", 30));
    file.close();

    QLabel label;
    Style::applyStyleSheet(&label, file.fileName());
    EXPECT_EQ(label.styleSheet(), "QLabel { color: red; }");
    Style::applyStyleSheet(&label, dir.filePath("missing.css"));
    EXPECT_EQ(label.styleSheet(), "QLabel { color: red; }");
    Style::applyStyleSheet(nullptr, file.fileName());
    Style::applyStyleSheet(&label, Style::DEFAULT_STYLE_SHEET_PATH);
    EXPECT_TRUE(label.styleSheet().contains("appframe"));

    HDRProxyStyle style;
    std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    EXPECT_EQ(style.styleHint(QStyle::SH_ComboBox_Popup), 0);
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), fusion->styleHint(QStyle::SH_ToolTip_WakeUpDelay));

    QMainWindow host;
    std::unique_ptr<QMainWindow> window(UIUtils::createCustomizedMainWindow(nullptr, Qt::Widget));
    EXPECT_EQ(window->corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
    QDockWidget* dock = UIUtils::createCustomizedDockWidget(&host);
    EXPECT_EQ(dock->features(), QDockWidget::NoDockWidgetFeatures);
    EXPECT_EQ(dock->property("name").toString(), "leftdock");
    EXPECT_NE(dock->titleBarWidget(), nullptr);
}

TEST(I18nSelectorTest, LanguageToTranslationFile)
{
    struct Case
    {
        QLocale locale;
        const char* file;
        const char* closeTip; // the system menu's close text in that file
    };
    const std::vector<Case> cases{
        {QLocale(QLocale::Spanish, QLocale::Spain), "hdr_en.qm", "Close"},
        {QLocale::c(), "hdr_en.qm", "Close"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "hdr_en.qm", "Close"},
        {QLocale(QLocale::German, QLocale::Austria), "hdr_de.qm", "Schließen"},
        {QLocale(QLocale::German, QLocale::Switzerland), "hdr_de.qm", "Schließen"},
        {QLocale(QLocale::French, QLocale::Canada), "hdr_fr.qm", "Fermer"},
        {QLocale(QLocale::Japanese), "hdr_jp.qm", "閉じる"},
        {QLocale(QLocale::Dutch, QLocale::Belgium), "hdr_nl.qm", "Sluiten"},
        {QLocale(QLocale::Italian), "hdr_it.qm", "Chiudi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QTranslator translator;
        I18nSelector::selectFromLocale(c.locale, translator);
        EXPECT_EQ(translator.filePath(), QString(":/resources/translations/locale/") + c.file);
        EXPECT_EQ(translator.translate("MacSystemMenu", "Close"), QString::fromUtf8(c.closeTip));
    }
    // An image loader's text (context QObject) is translated too.
    QTranslator german;
    I18nSelector::selectFromLocale(QLocale(QLocale::German), german);
    EXPECT_EQ(german.translate("QObject", "Different size of image was detected!"),
              QString::fromUtf8("Ein Bild mit abweichender Größe wurde erkannt!"));
}

TEST(HDRFrameTest, Screenshots)
{
    auto* main = new QWidget;
    auto* layout = new QVBoxLayout(main);
    auto* text = new QLabel("Main widget");
    text->setStyleSheet("color: #F0F0F0; font-size: 16px;");
    layout->addWidget(text);
    layout->addStretch(1);
    HDRFrame frame(main);
    frame.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.grab().save(hdrtest::screenshotPath("hdr-frame-maximised.png")));
    frame.systemMenu()->button("m_restore")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.grab().save(hdrtest::screenshotPath("hdr-frame-restored.png")));
}

} // namespace

#include "FrameTest.moc"
