#include "ui/dialogs/CWarningDialog.h"

#include "core/state/Globals.h"
#include "ui/base/GlobalPreferences.h"
#include "ui/base/ModalRunner.h"
#include "ui/base/UiResources.h"

#include "ui_WarningWidget.h"

#include <algorithm>

#include <QCheckBox>
#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QSettings>

namespace {

const char* const kShowWarning = "ShowWarning";

// The labels always read rich text (so an escaped value never shows as an
// entity); the callers' plain line breaks become <br>.
QString labelText(const QString& text)
{
    QString html = text;
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html;
}

} // namespace

CWarningDialog::CWarningDialog(const QString& text, const QString& id, QWidget* parent, const QString& infoText,
                               const QString& acceptText, const QString& cancelText)
    : QDialog(parent), m_ui(new Ui_WarningWidget), m_id(id)
{
    ensureUiResources();
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->setupUi(this);
    setSizeGripEnabled(false);

    m_ui->lblText->setText(labelText(text));
    m_ui->lblInfoText->setText(labelText(infoText));
    if (!acceptText.isEmpty())
        m_ui->btnAccept->setText(acceptText);
    if (!cancelText.isEmpty())
        m_ui->btnCancel->setText(cancelText);

    m_ui->lblIcon->setPixmap(QPixmap(QStringLiteral(":/images/Zandrel_48.png")));
    setWindowIcon(QIcon(QStringLiteral(":/images/Zandrel.ico")));
    setWindowTitle(QStringLiteral("Zandrel 2"));

    QFont heading = m_ui->lblText->font();
    heading.setWeight(QFont::Bold);
    m_ui->lblText->setFont(heading);
    QFont info = m_ui->lblInfoText->font();
    if (info.pointSizeF() > 0)
        info.setPointSizeF(info.pointSizeF() - 2);
    else
        info.setPixelSize(qMax(1, info.pixelSize() - 2));
    m_ui->lblInfoText->setFont(info);
    m_ui->btnAccept->setDefault(true);
}

CWarningDialog::~CWarningDialog()
{
    delete m_ui;
}

QString CWarningDialog::escaped(const QString& value)
{
    return value.toHtmlEscaped();
}

QString CWarningDialog::settingsGroup() const
{
    return QStringLiteral("WarningDialog/") + m_id;
}

bool CWarningDialog::runWarning()
{
    QSettings* prefs = globalPreferences();
    const QString key = settingsGroup() + QLatin1Char('/') + QLatin1String(kShowWarning);
    if (m_ignorable && prefs && !prefs->value(key, true).toBool()) {
        qDebug().noquote() << QStringLiteral("Hidden warning dialog: %1 - %2").arg(m_id, m_ui->lblInfoText->text());
        return true;
    }
    adjustSize();
    if (ModalRunner::current().exec(*this) != QDialog::Accepted)
        return false;
    if (m_ignorable && prefs && m_ui->chkDontAsk->isChecked())
        prefs->setValue(key, false);
    return true;
}

bool CWarningDialog::runInform()
{
    m_ui->btnCancel->hide();
    m_ui->btnAccept->setText(tr("OK"));
    return runWarning();
}

void CWarningDialog::setIgnoreWarning(bool ignorable)
{
    m_ignorable = ignorable;
    m_ui->chkDontAsk->setVisible(ignorable);
}

void CWarningDialog::inform(QWidget* parent, const QString& text, const QString& infoText)
{
    CWarningDialog dialog(text, QStringLiteral("none"), parent, infoText, QString(), QString());
    dialog.setIgnoreWarning(false);
    dialog.runInform();
}

void CWarningDialog::on_btnCancel_clicked()
{
    done(QDialog::Rejected);
}

void CWarningDialog::on_btnAccept_clicked()
{
    done(QDialog::Accepted);
}

void CWarningDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    resize(width(), height() + 10);
}

CDualWarningDialog::CDualWarningDialog(const QString& text, const QString& id, const QString& optionText,
                                       const QString& optionKey, QWidget* parent, const QString& infoText,
                                       const QString& acceptText)
    : CWarningDialog(text, id, parent, infoText, acceptText, QString())
    , m_option(new QCheckBox(optionText.section(QLatin1Char('\n'), 0, 0), this))
    , m_optionKey(optionKey)
{
    m_option->setObjectName(QStringLiteral("chkOption"));
    m_ui->QuestionLayout->insertWidget(2, m_option);
    const QString explanation = optionText.section(QLatin1Char('\n'), 1, 1);
    if (!explanation.isEmpty()) {
        auto* label = new QLabel(explanation, this);
        label->setObjectName(QStringLiteral("lblOptionInfo"));
        label->setWordWrap(true);
        label->setFont(m_ui->lblInfoText->font());
        m_ui->QuestionLayout->insertWidget(3, label);
    }
}

bool CDualWarningDialog::runWarning(bool& option)
{
    QSettings* prefs = globalPreferences();
    const QString group = settingsGroup() + QLatin1Char('/');
    option = prefs ? prefs->value(group + m_optionKey, false).toBool() : false;
    if (m_ignorable && prefs && !prefs->value(group + QLatin1String(kShowWarning), true).toBool())
        return true;

    m_option->setChecked(option);
    layout()->activate();
    // Wrapped texts need the height they take at the width the dialog gets,
    // which the plain minimum leaves out: the texts then overlap.
    const QSize least = minimumSizeHint();
    resize(least.width(), std::max(least.height(), layout()->totalHeightForWidth(least.width())));
    if (ModalRunner::current().exec(*this) != QDialog::Accepted)
        return false;
    if (m_ignorable && prefs && m_ui->chkDontAsk->isChecked())
        prefs->setValue(group + QLatin1String(kShowWarning), false);
    option = m_option->isChecked();
    if (prefs)
        prefs->setValue(group + m_optionKey, option);
    return true;
}
