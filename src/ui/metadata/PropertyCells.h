// The cells of a metadata panel: each shows one field of the panel's shown
// version as a caption label and a value widget, one kind per control of the
// field catalogue. The editable kinds turn a finished edit into one undoable
// change of that version through CExifWidget::dataChanged; nothing is stored
// while a cell is read-only or shows no version. A cell's widgets have the
// panel as Qt parent (its layout holds them) but belong to the cell, which
// deletes them.
#pragma once

#include "library/versions/IptcDataDisplay.h"
#include "library/versions/VersionAsset.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTextEdit>
#include <QWidget>

class CExifWidget;
class CIconButton;
class KeywordSettingsWidget;
class QComboBox;
class QDateTimeEdit;
class QIcon;
class QLabel;
class QLineEdit;

class IPropertyCell : public QObject
{
    Q_OBJECT

public:
    virtual QWidget* propertyWidget() const = 0;
    virtual QWidget* valueWidget() const = 0;
    // Shows the field of the values' version; a null version shows none.
    // Widgets already showing the value are left alone, as a panel refreshes
    // every cell whenever the pointer crosses another version.
    virtual void update(const IptcDataDisplay& display, const IptcDataValues& values) = 0;
    virtual QString property() const = 0;
    virtual void setReadOnly(bool readOnly) = 0;
    virtual void clearFocus() = 0;
    // Whether the value widget has the focus or is the one its window would
    // give it back to.
    virtual bool holdsFocus() const { return valueWidget()->focusWidget() != nullptr; }
};

// Read-only text: every camera and file field and the GPS facts.
class CLabelPropertyCell : public IPropertyCell
{
    Q_OBJECT

public:
    CLabelPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent);
    ~CLabelPropertyCell() override;

    QWidget* propertyWidget() const override;
    QWidget* valueWidget() const override;
    void update(const IptcDataDisplay& display, const IptcDataValues& values) override;
    QString property() const override { return m_id; }
    void setReadOnly(bool) override {}
    void clearFocus() override {}

private:
    QString m_id;
    QLabel* m_label;
    QLabel* m_value;
};

// A line edit lays out and shapes its text as soon as it is given it, where
// a label waits for its paint; so a line nobody can see (its panel hidden,
// or scrolled out of view) holds a new value back and takes it before it is
// next shown, painted, focused, clicked or handed out by valueWidget().
class CSingleLinePropertyCell : public IPropertyCell
{
    Q_OBJECT

public:
    CSingleLinePropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent);
    ~CSingleLinePropertyCell() override;

    QWidget* propertyWidget() const override;
    // The line, holding the value last shown.
    QWidget* valueWidget() const override;
    void update(const IptcDataDisplay& display, const IptcDataValues& values) override;
    QString property() const override { return m_id; }
    void setReadOnly(bool readOnly) override;
    void clearFocus() override;
    bool holdsFocus() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void lineEditEditingFinished();
    void lineEditTextChanged(QString text);
    void contextMenuRequested(QPoint pos);

private:
    QString m_id;
    QLabel* m_label;
    QLineEdit* m_edit;
    CExifWidget* m_panel;
    IptcDataDisplay* m_display;
    AssetPtr<VersionAsset> m_version;
    // The value update last set.
    QString m_shownValue;
    // Whether m_shownValue is still to be put into the line, held back
    // while the line could not be seen.
    mutable bool m_held = false;
    // Puts a held value into the line.
    void takeHeldValue() const;
    void putValue(const QString& text) const;
};

class CMultiLinePropertyCell;

// The multi-line cell's editor: Return and Enter, and leaving the editor,
// finish the edit; no line break is ever typed.
class PropertyCellMultiLineWidget : public QWidget
{
    Q_OBJECT

public:
    PropertyCellMultiLineWidget(QWidget* parent, const char* name = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    QTextEdit* textEdit() { return &m_edit; }
    void setCell(CMultiLinePropertyCell* cell) { m_cell = cell; }
    void forceClearFocus();
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    virtual void editChanged();

private:
    QTextEdit m_edit;
    bool m_commit = false;
    CMultiLinePropertyCell* m_cell = nullptr;
};

class CMultiLinePropertyCell : public IPropertyCell
{
    Q_OBJECT

public:
    CMultiLinePropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent);
    ~CMultiLinePropertyCell() override;

    QWidget* propertyWidget() const override;
    QWidget* valueWidget() const override;
    void update(const IptcDataDisplay& display, const IptcDataValues& values) override;
    QString property() const override { return m_id; }
    void setReadOnly(bool readOnly) override { m_readOnly = readOnly; }
    void clearFocus() override;
    // Stores the editor's text when it differs from the stored value.
    void editFinished();
    PropertyCellMultiLineWidget* editor() const { return m_editor; }

public slots:
    void contextMenuRequested(QPoint pos);

private:
    QString m_id;
    QLabel* m_label;
    PropertyCellMultiLineWidget* m_editor;
    CExifWidget* m_panel;
    IptcDataDisplay* m_display;
    AssetPtr<VersionAsset> m_version;
    bool m_readOnly = false;
    // The value update last set.
    QString m_shownValue;
};

// Keyword lists: the keyword entry panel in its one-version mode, which
// stores its own edits; the cell adds the suggestion menu.
class CKeywordPropertyCell : public IPropertyCell
{
    Q_OBJECT

public:
    CKeywordPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent);
    ~CKeywordPropertyCell() override;

    QWidget* propertyWidget() const override;
    QWidget* valueWidget() const override;
    void update(const IptcDataDisplay& display, const IptcDataValues& values) override;
    QString property() const override { return m_id; }
    void setReadOnly(bool readOnly) override { m_readOnly = readOnly; }
    void clearFocus() override;
    KeywordSettingsWidget* keywords() const { return m_keywords; }

public slots:
    void contextMenuRequested(QPoint pos);

private:
    QString m_id;
    QLabel* m_label;
    KeywordSettingsWidget* m_keywords;
    CExifWidget* m_panel;
    IptcDataDisplay* m_display;
    AssetPtr<VersionAsset> m_version;
    bool m_readOnly = false;
};

// Dates in the display date format; an unset date shows the editor's
// minimum and is stored only once the user sets one.
class CDateTimePropertyCell : public IPropertyCell
{
    Q_OBJECT

public:
    CDateTimePropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent);
    ~CDateTimePropertyCell() override;

    QWidget* propertyWidget() const override;
    QWidget* valueWidget() const override;
    void update(const IptcDataDisplay& display, const IptcDataValues& values) override;
    QString property() const override { return m_id; }
    void setReadOnly(bool readOnly) override;
    void clearFocus() override;

public slots:
    void dateTimeEditingFinished();

private:
    QString m_id;
    QLabel* m_label;
    QDateTimeEdit* m_edit;
    CExifWidget* m_panel;
    IptcDataDisplay* m_display;
    AssetPtr<VersionAsset> m_version;
};

// The lens: the closed combo shows the stored lens; the first highlight
// after an update lists the lenses the lens database knows for the camera.
class CComboPropertyCell : public IPropertyCell
{
    Q_OBJECT

public:
    CComboPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent);
    ~CComboPropertyCell() override;

    QWidget* propertyWidget() const override;
    QWidget* valueWidget() const override;
    void update(const IptcDataDisplay& display, const IptcDataValues& values) override;
    QString property() const override { return m_id; }
    void setReadOnly(bool readOnly) override { m_readOnly = readOnly; }
    void clearFocus() override;
    QComboBox* combo() const { return m_combo; }

public slots:
    void comboCurrentIndexChanged(QString text);
    void comboCurrentHighlightedChanged(QString text);

private:
    QString m_id;
    QLabel* m_label;
    QComboBox* m_combo;
    CExifWidget* m_panel;
    IptcDataDisplay* m_display;
    AssetPtr<VersionAsset> m_version;
    bool m_readOnly = false;
    bool m_needsList = true;
};

// A row of icon buttons, one per stored value; the rating, colour label and
// pick cells differ in their buttons and which of them are lit.
class CButtonRowPropertyCell : public IPropertyCell
{
    Q_OBJECT

public:
    ~CButtonRowPropertyCell() override;

    QWidget* propertyWidget() const override;
    QWidget* valueWidget() const override;
    void update(const IptcDataDisplay& display, const IptcDataValues& values) override;
    QString property() const override { return m_id; }
    void setReadOnly(bool readOnly) override { m_readOnly = readOnly; }
    void clearFocus() override {}
    const QList<CIconButton*>& buttons() const { return m_buttons; }
    // Whether the button of that id shows its selected icon.
    bool lit(int id) const;

public slots:
    void clicked(bool checked);

protected:
    struct ButtonFace
    {
        const char* toolTip;
        const char* off;
        const char* on;
    };
    CButtonRowPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent,
                           const QList<ButtonFace>& faces);
    // The value the row shows for the version.
    virtual int shownValue(const IptcDataDisplay& display, const IptcDataValues& values) const;
    // Whether button `id` is lit for `value`.
    virtual bool lights(int id, int value) const { return id == value; }
    void showValue(int value);

    QString m_id;
    QLabel* m_label;
    QWidget* m_row;
    CExifWidget* m_panel;
    IptcDataDisplay* m_display;
    AssetPtr<VersionAsset> m_version;
    bool m_readOnly = true;
    QList<CIconButton*> m_buttons;
    QList<QIcon*> m_offIcons;
    QList<QIcon*> m_onIcons;
    QList<bool> m_lit;
};

class CRatingPropertyCell : public CButtonRowPropertyCell
{
    Q_OBJECT

public:
    CRatingPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent);

protected:
    int shownValue(const IptcDataDisplay& display, const IptcDataValues& values) const override;
    // Star k is lit from a rating of k up; the no-stars button never changes.
    bool lights(int id, int value) const override { return id > 0 && value >= id; }
};

class CLabelControlPropertyCell : public CButtonRowPropertyCell
{
    Q_OBJECT

public:
    CLabelControlPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent);
};

class CTagControlPropertyCell : public CButtonRowPropertyCell
{
    Q_OBJECT

public:
    CTagControlPropertyCell(const QString& id, IptcDataDisplay* display, QWidget* parent);
};
