#include "ui/slideshow/CSlideshowSettings.h"

#include <QCoreApplication>

CSlideshowSettings::CSlideshowSettings(QObject* parent) : QObject(parent)
{
    init();
}

void CSlideshowSettings::init()
{
    m_transitionEffect = kNone;
    m_doTransitions = false;
    m_transitionTime = 0.5;
    m_autoAdvance = true;
    m_slideTime = 1.0;
    m_backgroundColor = QColor(95, 95, 95);
    m_topPad = 50;
    m_bottomPad = 50;
    m_leftPad = 50;
    m_rightPad = 50;
    m_zoomType = kFullImage;
    m_screen = -1;
    m_frameWidth = 10;
    m_frameHeight = 10;
    m_frameColor = QColor(240, 240, 240);
    m_frameVisible = true;
    m_guidesVisible = true;
    m_title = QCoreApplication::translate("QObject", "Slideshow");
    m_titleFont = QFont(QStringLiteral("Optima"), 20);
    m_titleColor = QColor(255, 255, 255);
    m_titleInset = false;
    m_titlePosition = kTopLeft;
    m_titleVisible = true;
    m_exifFont = QFont(QStringLiteral("Optima"), 14);
    m_exifColor = QColor(255, 255, 255);
    m_exifInset = true;
    m_exifPosition = kBottomRight;
    m_exifVisible = true;
    m_keywordsFont = m_exifFont;
    m_keywordsColor = QColor(255, 255, 255);
    m_keywordsInset = true;
    m_keywordsPosition = kBottomRight;
    m_keywordsVisible = false;
    m_exifProperties = QStringList{QStringLiteral("TIFFTAG_ISO"), QStringLiteral("TIFFTAG_EXPOSEURETIME"),
                                   QStringLiteral("TIFFTAG_FNUMBER"), QStringLiteral("TIFFTAG_FOCALLENGTH")};
    m_exifValues = QStringList{QStringLiteral("400"), QStringLiteral("1/200 s"), QStringLiteral("2.8")};
}

void CSlideshowSettings::setDoAutoAdvance(bool on)
{
    m_autoAdvance = on;
}

void CSlideshowSettings::setTransitionEffect(eTransitionEffect effect)
{
    m_transitionEffect = effect;
    emit settingsChanged();
}

void CSlideshowSettings::setDoTransitions(bool on)
{
    m_doTransitions = on;
    emit settingsChanged();
}

void CSlideshowSettings::setTransitionTime(double seconds)
{
    m_transitionTime = seconds;
    emit settingsChanged();
}

void CSlideshowSettings::setSlideTime(double seconds)
{
    m_slideTime = seconds;
    emit settingsChanged();
}

void CSlideshowSettings::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    emit settingsChanged();
}

void CSlideshowSettings::setTopPad(int pixels)
{
    m_topPad = pixels;
    emit settingsChanged();
}

void CSlideshowSettings::setBottomPad(int pixels)
{
    m_bottomPad = pixels;
    emit settingsChanged();
}

void CSlideshowSettings::setLeftPad(int pixels)
{
    m_leftPad = pixels;
    emit settingsChanged();
}

void CSlideshowSettings::setRightPad(int pixels)
{
    m_rightPad = pixels;
    emit settingsChanged();
}

void CSlideshowSettings::setZoomType(eZoomType type)
{
    m_zoomType = type;
    emit settingsChanged();
}

void CSlideshowSettings::setScreen(int screen)
{
    m_screen = screen;
    emit settingsChanged();
}

void CSlideshowSettings::setFrameWidth(int pixels)
{
    m_frameWidth = pixels;
    emit settingsChanged();
}

void CSlideshowSettings::setFrameHeight(int pixels)
{
    m_frameHeight = pixels;
    emit settingsChanged();
}

void CSlideshowSettings::setFrameColor(const QColor& color)
{
    m_frameColor = color;
    emit settingsChanged();
}

void CSlideshowSettings::setFrameVisible(bool on)
{
    m_frameVisible = on;
    emit settingsChanged();
}

void CSlideshowSettings::setGuidesVisible(bool on)
{
    m_guidesVisible = on;
    emit settingsChanged();
}

void CSlideshowSettings::setTitle(const QString& title)
{
    m_title = title;
    emit settingsChanged();
}

void CSlideshowSettings::setTitleFont(const QFont& font)
{
    m_titleFont = font;
    emit settingsChanged();
}

void CSlideshowSettings::setTitleColor(const QColor& color)
{
    m_titleColor = color;
    emit settingsChanged();
}

void CSlideshowSettings::setTitleInset(bool on)
{
    m_titleInset = on;
    emit settingsChanged();
}

void CSlideshowSettings::setTitlePosition(ePosition position)
{
    m_titlePosition = position;
    emit settingsChanged();
}

void CSlideshowSettings::setTitleVisible(bool on)
{
    m_titleVisible = on;
    emit settingsChanged();
}

void CSlideshowSettings::setExifFont(const QFont& font)
{
    m_exifFont = font;
    emit settingsChanged();
}

void CSlideshowSettings::setExifColor(const QColor& color)
{
    m_exifColor = color;
    emit settingsChanged();
}

void CSlideshowSettings::setExifInset(bool on)
{
    m_exifInset = on;
    emit settingsChanged();
}

void CSlideshowSettings::setExifPosition(ePosition position)
{
    m_exifPosition = position;
    emit settingsChanged();
}

void CSlideshowSettings::setExifVisible(bool on)
{
    m_exifVisible = on;
    emit settingsChanged();
}

void CSlideshowSettings::setKeywordsFont(const QFont& font)
{
    m_keywordsFont = font;
    emit settingsChanged();
}

void CSlideshowSettings::setKeywordsColor(const QColor& color)
{
    m_keywordsColor = color;
    emit settingsChanged();
}

void CSlideshowSettings::setKeywordsInset(bool on)
{
    m_keywordsInset = on;
    emit settingsChanged();
}

void CSlideshowSettings::setKeywordsPosition(ePosition position)
{
    m_keywordsPosition = position;
    emit settingsChanged();
}

void CSlideshowSettings::setKeywordsVisible(bool on)
{
    m_keywordsVisible = on;
    emit settingsChanged();
}

void CSlideshowSettings::setExifProperties(const QStringList& properties)
{
    m_exifProperties = properties;
    emit settingsChanged();
}
