// The slide tray as the steps show it: the "Add Photos" and "Remove Photos"
// buttons beside the slide view. An optional source guard may refuse a
// change of the sources and switch the buttons.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class SlideSourceGuard;
class SlideView;
class Ui_ThumbnailSlideBar;

class ThumbnailSlideBar : public QWidget
{
    Q_OBJECT
public:
    explicit ThumbnailSlideBar(QWidget* parent = nullptr);
    // On a view of the caller's (the split step's).
    explicit ThumbnailSlideBar(SlideView* view, QWidget* parent = nullptr);
    ~ThumbnailSlideBar() override;

    SlideView* slideView() const { return m_view; }
    SlideSourceGuard* sourceGuard() const;
    // The bar takes the guard; a former one is deleted later.
    void setSourceGuard(SlideSourceGuard* guard);
    Ui_ThumbnailSlideBar* form() const { return m_ui; }

public slots:
    void setImportEnabled(bool enabled);
    void setRemoveEnabled(bool enabled);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    // The files the program was started with.
    bool event(QEvent* event) override;

private slots:
    void onImportFromFileSystem();
    void onRemoveSelected();

private:
    void initStyleConnections();
    // Runs a change of the sources after asking the guard; a refusal or a
    // failure ends at this boundary, shown or logged.
    void guarded(bool import, char const* where, std::function<void()> const& change);

    Ui_ThumbnailSlideBar* m_ui;
    QPointer<SlideSourceGuard> m_guard;
    SlideView* m_view;
};
