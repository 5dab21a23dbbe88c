// The merge step's control panel as far as the shell needs it: the source
// guard asks it before alignment and brush strokes would be thrown away.
#pragma once

#include <QWidget>

class MergeControlPanel : public QWidget
{
    Q_OBJECT
public:
    explicit MergeControlPanel(QWidget* parent = nullptr);
    ~MergeControlPanel() override;

    // True at once without alignment or brush strokes; else asks `message`
    // and clears them on Yes.
    virtual bool clearBrushAndAlignmentIfPossible(QString const& message) = 0;

signals:
    void previewDisabled(bool disabled);
};
