// The getting-started page shown at start; its box stores "disabled" under
// the key "welcome" so the page is not shown again.
#pragma once

#include <QDialog>

class QCheckBox;
class QTextBrowser;

class WelcomeDialog : public QDialog
{
    Q_OBJECT
public:
    WelcomeDialog(QString const& page, QWidget* parent = nullptr);

    QCheckBox* dontShowAgain() const { return m_box; }
    QTextBrowser* browser() const { return m_browser; }

    void done(int result) override;

private:
    QTextBrowser* m_browser;
    QCheckBox* m_box;
};
