// The one small modal dialog for confirmations and notices: an icon, a bold
// heading, an explanation, an optional "do not show again" box and two
// buttons. A confirmation the user chose not to see again answers "accepted"
// without showing; that choice is kept per identifier under
// "WarningDialog/<id>/ShowWarning" in the preferences.
//
// Heading and explanation are rich text whose links open externally, so a
// value a caller inserts (a folder path, a file or queue name) must go
// through escaped(): a name that looks like markup then shows as text.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class Ui_WarningWidget;

class CWarningDialog : public QDialog
{
    Q_OBJECT

public:
    // Empty acceptText or cancelText keep the labels "Yes" and "Cancel".
    CWarningDialog(const QString& text, const QString& id, QWidget* parent = nullptr,
                   const QString& infoText = QString(), const QString& acceptText = QString(),
                   const QString& cancelText = QString());
    ~CWarningDialog() override;

    // True when accepted, or when suppressed by a stored answer.
    virtual bool runWarning();
    // One "OK" button, then runWarning().
    virtual bool runInform();
    // False: no check box, always shown, nothing stored.
    virtual void setIgnoreWarning(bool ignorable);

    // A notice with the identifier "none", no check box and one OK button.
    static void inform(QWidget* parent, const QString& text, const QString& infoText);

    // `value` as text inside the dialog's rich text.
    static QString escaped(const QString& value);

protected slots:
    virtual void on_btnCancel_clicked();
    virtual void on_btnAccept_clicked();

protected:
    void showEvent(QShowEvent* event) override;

    // The preference group of this dialog's stored answers.
    QString settingsGroup() const;

    Ui_WarningWidget* m_ui;
    QString m_id;
    bool m_ignorable = true;
};

// Adds a second check box, an option whose last accepted value is kept under
// "WarningDialog/<id>/<optionKey>".
class CDualWarningDialog : public CWarningDialog
{
    Q_OBJECT

public:
    // optionText: the box's label, then optionally "\n" and an explanation.
    CDualWarningDialog(const QString& text, const QString& id, const QString& optionText, const QString& optionKey,
                       QWidget* parent = nullptr, const QString& infoText = QString(),
                       const QString& acceptText = QString());

    using CWarningDialog::runWarning;
    // `option` receives the stored option, or the chosen one on accept.
    virtual bool runWarning(bool& option);

private:
    QCheckBox* m_option;
    QString m_optionKey;
};
