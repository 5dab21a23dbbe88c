// The clone brush's tip library, in the pop-up of the clone panel's tip
// button: the tip files of the program's and the user's brush folders as
// text rows, large or small thumbnails. The chosen tip is loaded into the
// clone brush parameter set (the panel's), from the very file it was listed
// from; "Create Brush Tip" saves the current brush as a new tip. Tips are
// scripts from outside: they load only through the preset gate, and a file
// it refuses is left out.
#pragma once

#include <QPixmap>
#include <QString>
#include <QVector>
#include <QWidget>

#include <memory>

class CloneBrushOptionsParam;
class QAction;
class QMenu;
class Ui_BrushToolWidget;

class BrushToolWidget : public QWidget
{
    Q_OBJECT
public:
    struct BrushTip
    {
        QString name;
        bool round = true;
        int size = 0;
        int hardness = 0;
        int step = 0;
        int density = 0;
        int thickness = 0;
        int rotation = 0;
        // The file the tip was listed from.
        QString path;
    };

    BrushToolWidget(CloneBrushOptionsParam* param, QWidget* parent = nullptr);
    ~BrushToolWidget() override;
    BrushToolWidget(BrushToolWidget const&) = delete;
    BrushToolWidget& operator=(BrushToolWidget const&) = delete;

    QVector<BrushTip> const& tips() const { return m_tips; }
    int viewMode() const { return m_viewMode; }
    QString currentTipName() const { return m_current; }
    QString userBrushFolder() const { return m_userFolder; }
    QString defaultBrushFolder() const { return m_defaultFolder; }
    Ui_BrushToolWidget* form() const { return m_ui.get(); }
    QMenu* viewMenu() const { return m_menu; }

    // A tip's name: the file's base name less "BrushTip_".
    static QString tipName(QString const& path);

signals:
    void cancelClicked();
    void brushTipPythonParamChanged();

public slots:
    void onTextViewClicked();
    void onLargeViewClicked();
    void onSmallViewClicked();
    void onNoramlCreatedButtonClicked();
    void onFileSaved(QString const& path);
    void onOkClicked();
    void onCellClicked(int row, int column);
    void onCellDoubleClicked(int row, int column);
    void loadAndUpdate();

private:
    void initStorePath();
    void initPopMenu();
    void loadBrushTipFormPath(QString const& folder);
    // The tip listed at `index` into the parameter set.
    void aboutLoadParam(int index);
    QString makeToolTip(BrushTip const& tip) const;
    void onTextTypeShow();
    void onLargeTypeShow();
    void onSamllTypeShow();
    void thumbnailsShow(int columnWidth, int rowHeight, QSize thumbnail, bool withName);
    void updateTableView();
    void setViewMode(int mode);
    // The listed tip whose widget is in the cell; -1 for none.
    int tipAt(int row, int column) const;

    CloneBrushOptionsParam* m_param;
    QString m_userFolder;
    QString m_defaultFolder;
    QVector<BrushTip> m_tips;
    int m_viewMode = 1;
    QMenu* m_menu = nullptr;
    QAction* m_textAction = nullptr;
    QAction* m_largeAction = nullptr;
    QAction* m_smallAction = nullptr;
    QString m_current;
    std::unique_ptr<Ui_BrushToolWidget> m_ui;
};

namespace Private {
// A tip's thumbnail, its mask at most 34 pixels across, centred on white.
QPixmap DrawPicture(BrushToolWidget::BrushTip& tip, int width, int height);
} // namespace Private

namespace Private {
// A tip's thumbnail, its mask at most 34 pixels across, centred on white.
QPixmap DrawPicture(BrushToolWidget::BrushTip& tip, int width, int height);
} // namespace Private
