// The view of the slide tray: shows the tray's scene scaled to its own
// height, imports photos chosen in a file dialog or handed over at start-up,
// reloads the sources a later step released, and removes slides.
#pragma once

#include <QGraphicsView>
#include <QStringList>

#include <functional>

class QShortcut;
class SlideController;
class SlideScene;

class SlideView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit SlideView(QWidget* parent = nullptr);
    ~SlideView() override;

    // The multiple-file open dialog (parent, caption, folder, filter → the
    // chosen files); tests answer it.
    using FilesQuery = std::function<QStringList(QWidget*, QString const&, QString const&, QString const&)>;
    static FilesQuery& filesQuery();
    static QString const& fileFilter();

    void configSlideView();
    void configSlideVisualEffect();
    SlideController* slideController() const;
    SlideScene* slideScene() const { return m_scene; }
    // The repository lets go of the source pixels; the slides keep the
    // files for reloadCollectedImages().
    void collectSourceImages();
    bool canRemoveSelected() const;
    // The horizontal scroll bar only while the strip is wider than the view.
    void fitHorizontallyInView();
    // The strip scaled to fill `size`'s height.
    void fitVerticallyInView(QSize const& size);
    void displayTextTip();

    // Loads the files as new sources; the scene's and the loader's
    // refusals are shown by the loader's notifiee.
    virtual void importFormPathList(QStringList const& paths);
    // Loads every slide's file again; slides whose file fails go, with
    // their sources.
    virtual void reloadCollectedImages();

public slots:
    virtual void importFromFileSystem();
    virtual void removeSelected();

signals:
    void removeEnableStateChanged(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // The focused slide as the scene's focus item, scrolled into view.
    void showFocusedSlide();

private slots:
    void selectAll();
    void onSceneFocusLost();
    void onSceneFocusRegained();

private:
    SlideScene* m_scene;
    QShortcut* m_selectAll;
};
