// Everything the user sets about a slideshow: timing, background and pads,
// the frame, the guides, the title and the metadata caption. Each stored
// value is a Qt property, and the property names are those of the settings
// file ("slideshow.xmp"), which the controller writes by walking them. Every
// setter but setDoAutoAdvance announces settingsChanged(), changed value or
// not; the auto-advance flag is read when a show starts and reaches the file
// with the next announced change.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

class CSlideshowSettings : public QObject
{
    Q_OBJECT
public:
    enum eTransitionEffect { kNone = 0, kFade = 1 };
    Q_ENUM(eTransitionEffect)
    enum eZoomType { kFillScreen = 0, kFullImage = 1 };
    Q_ENUM(eZoomType)
    // One vertical bit and one horizontal bit; layout code tests the bits.
    enum ePosition {
        kTop = 1,
        kMiddle = 2,
        kBottom = 4,
        kLeft = 8,
        kCenter = 16,
        kRight = 32,
        kTopLeft = kTop | kLeft,
        kTopCenter = kTop | kCenter,
        kTopRight = kTop | kRight,
        kMidLeft = kMiddle | kLeft,
        kMidCenter = kMiddle | kCenter,
        kMidRight = kMiddle | kRight,
        kBottomLeft = kBottom | kLeft,
        kBottomCenter = kBottom | kCenter,
        kBottomRight = kBottom | kRight
    };
    Q_ENUM(ePosition)

    Q_PROPERTY(eTransitionEffect transitionEffect READ transitionEffect WRITE setTransitionEffect)
    Q_PROPERTY(bool doTransitions READ isDoingTransitions WRITE setDoTransitions)
    Q_PROPERTY(double transitionTime READ transitionTime WRITE setTransitionTime)
    Q_PROPERTY(bool autoAdvance READ doesAutoAdvance WRITE setDoAutoAdvance)
    Q_PROPERTY(double slideTime READ slideTime WRITE setSlideTime)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(int topPad READ topPad WRITE setTopPad)
    Q_PROPERTY(int bottomPad READ bottomPad WRITE setBottomPad)
    Q_PROPERTY(int leftPad READ leftPad WRITE setLeftPad)
    Q_PROPERTY(int rightPad READ rightPad WRITE setRightPad)
    Q_PROPERTY(int screen READ screen WRITE setScreen)
    Q_PROPERTY(int frameWidth READ frameWidth WRITE setFrameWidth)
    Q_PROPERTY(int frameHeight READ frameHeight WRITE setFrameHeight)
    Q_PROPERTY(QColor frameColor READ frameColor WRITE setFrameColor)
    Q_PROPERTY(bool frameVisible READ isFrameVisible WRITE setFrameVisible)
    Q_PROPERTY(bool guidesVisible READ isGuidesVisible WRITE setGuidesVisible)
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QFont titleFont READ titleFont WRITE setTitleFont)
    Q_PROPERTY(QColor titleColor READ titleColor WRITE setTitleColor)
    Q_PROPERTY(bool titleInset READ doesTitleInset WRITE setTitleInset)
    Q_PROPERTY(ePosition titlePosition READ titlePosition WRITE setTitlePosition)
    Q_PROPERTY(bool titleVisible READ isTitleVisible WRITE setTitleVisible)
    Q_PROPERTY(QFont exifFont READ exifFont WRITE setExifFont)
    Q_PROPERTY(QColor exifColor READ exifColor WRITE setExifColor)
    Q_PROPERTY(bool exifInset READ doesExifInset WRITE setExifInset)
    Q_PROPERTY(ePosition exifPosition READ exifPosition WRITE setExifPosition)
    Q_PROPERTY(bool exifVisible READ isExifVisible WRITE setExifVisible)
    Q_PROPERTY(QStringList exifProperties READ exifProperties WRITE setExifProperties)

    explicit CSlideshowSettings(QObject* parent = nullptr);

public slots:
    virtual void setTransitionEffect(eTransitionEffect effect);
    virtual eTransitionEffect transitionEffect() const { return m_transitionEffect; }
    virtual void setDoTransitions(bool on);
    virtual bool isDoingTransitions() const { return m_doTransitions; }
    virtual void setTransitionTime(double seconds);
    virtual double transitionTime() const { return m_transitionTime; }
    // Stores the flag without announcing a change.
    virtual void setDoAutoAdvance(bool on);
    virtual bool doesAutoAdvance() const { return m_autoAdvance; }
    virtual void setSlideTime(double seconds);
    virtual double slideTime() const { return m_slideTime; }
    virtual void setBackgroundColor(const QColor& color);
    virtual QColor backgroundColor() const { return m_backgroundColor; }
    virtual void setTopPad(int pixels);
    virtual int topPad() const { return m_topPad; }
    virtual void setBottomPad(int pixels);
    virtual int bottomPad() const { return m_bottomPad; }
    virtual void setLeftPad(int pixels);
    virtual int leftPad() const { return m_leftPad; }
    virtual void setRightPad(int pixels);
    virtual int rightPad() const { return m_rightPad; }
    // Not stored: the layout always fits the whole image.
    virtual void setZoomType(eZoomType type);
    virtual eZoomType zoomType() const { return m_zoomType; }
    virtual void setScreen(int screen);
    virtual int screen() const { return m_screen; }
    virtual void setFrameWidth(int pixels);
    virtual int frameWidth() const { return m_frameWidth; }
    virtual void setFrameHeight(int pixels);
    virtual int frameHeight() const { return m_frameHeight; }
    virtual void setFrameColor(const QColor& color);
    virtual QColor frameColor() const { return m_frameColor; }
    virtual void setFrameVisible(bool on);
    virtual bool isFrameVisible() const { return m_frameVisible; }
    virtual void setGuidesVisible(bool on);
    virtual bool isGuidesVisible() const { return m_guidesVisible; }
    virtual void setTitle(const QString& title);
    virtual QString title() const { return m_title; }
    virtual void setTitleFont(const QFont& font);
    virtual QFont titleFont() const { return m_titleFont; }
    virtual void setTitleColor(const QColor& color);
    virtual QColor titleColor() const { return m_titleColor; }
    virtual void setTitleInset(bool on);
    virtual bool doesTitleInset() const { return m_titleInset; }
    virtual void setTitlePosition(ePosition position);
    virtual ePosition titlePosition() const { return m_titlePosition; }
    virtual void setTitleVisible(bool on);
    virtual bool isTitleVisible() const { return m_titleVisible; }
    virtual void setExifFont(const QFont& font);
    virtual QFont exifFont() const { return m_exifFont; }
    virtual void setExifColor(const QColor& color);
    virtual QColor exifColor() const { return m_exifColor; }
    virtual void setExifInset(bool on);
    virtual bool doesExifInset() const { return m_exifInset; }
    virtual void setExifPosition(ePosition position);
    virtual ePosition exifPosition() const { return m_exifPosition; }
    virtual void setExifVisible(bool on);
    virtual bool isExifVisible() const { return m_exifVisible; }
    // The keyword caption group: kept in memory only, drawn by nothing.
    virtual void setKeywordsFont(const QFont& font);
    virtual QFont keywordsFont() const { return m_keywordsFont; }
    virtual void setKeywordsColor(const QColor& color);
    virtual QColor keywordsColor() const { return m_keywordsColor; }
    virtual void setKeywordsInset(bool on);
    virtual bool doesKeywordsInset() const { return m_keywordsInset; }
    virtual void setKeywordsPosition(ePosition position);
    virtual ePosition keywordsPosition() const { return m_keywordsPosition; }
    virtual void setKeywordsVisible(bool on);
    virtual bool isKeywordsVisible() const { return m_keywordsVisible; }
    // Metadata field identifiers of the catalogue, one caption line each.
    virtual void setExifProperties(const QStringList& properties);
    virtual const QStringList& exifProperties() const { return m_exifProperties; }
    // Sample caption values; nothing reads them.
    virtual const QStringList& exifValues() const { return m_exifValues; }
    // Every default, the members that are not stored included.
    virtual void init();

signals:
    void settingsChanged();

private:
    eTransitionEffect m_transitionEffect = kNone;
    bool m_doTransitions = false;
    double m_transitionTime = 0.5;
    bool m_autoAdvance = true;
    double m_slideTime = 1.0;
    QColor m_backgroundColor;
    int m_topPad = 50;
    int m_bottomPad = 50;
    int m_leftPad = 50;
    int m_rightPad = 50;
    eZoomType m_zoomType = kFullImage;
    int m_screen = -1;
    int m_frameWidth = 10;
    int m_frameHeight = 10;
    QColor m_frameColor;
    bool m_frameVisible = true;
    bool m_guidesVisible = true;
    QString m_title;
    QFont m_titleFont;
    QColor m_titleColor;
    bool m_titleInset = false;
    ePosition m_titlePosition = kTopLeft;
    bool m_titleVisible = true;
    QFont m_exifFont;
    QColor m_exifColor;
    bool m_exifInset = true;
    ePosition m_exifPosition = kBottomRight;
    bool m_exifVisible = true;
    QFont m_keywordsFont;
    QColor m_keywordsColor;
    bool m_keywordsInset = true;
    ePosition m_keywordsPosition = kBottomRight;
    bool m_keywordsVisible = false;
    QStringList m_exifProperties;
    QStringList m_exifValues;
};
