#include "core/state/UserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

namespace {
UserPrompt* s_userPrompt = nullptr;
}

UserPrompt::~UserPrompt()
{
    if (s_userPrompt == this)
        s_userPrompt = nullptr;
}

void UserPrompt::install(UserPrompt* prompt)
{
    s_userPrompt = prompt;
}

UserPrompt* UserPrompt::installed()
{
    return s_userPrompt;
}

void UserPrompt::show(Severity severity, const QString& title, const QString& text)
{
    if (s_userPrompt) {
        s_userPrompt->inform(severity, title, text);
        return;
    }
    qDebug().noquote() << QStringLiteral("No one to tell: %1 - %2").arg(title, text);
}

bool UserPrompt::ask(const QString& title, const QString& text)
{
    if (s_userPrompt)
        return s_userPrompt->confirm(title, text);
    qDebug().noquote() << QStringLiteral("No one to ask, answering no: %1 - %2").arg(title, text);
    return false;
}

bool UserPrompt::askFolders(QString& userFolder, QString& catalogFolder)
{
    if (s_userPrompt)
        return s_userPrompt->chooseFolders(userFolder, catalogFolder);
    return true;
}

UpdateDisplay* UserPrompt::newUpdateDisplay()
{
    return nullptr;
}

namespace {
int s_closingAll = 0; // GUI thread only
}

void UserPrompt::closeAllWindows()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->metaObject()->indexOfSlot("closeAllWindows()") >= 0) {
        ++s_closingAll;
        QMetaObject::invokeMethod(app, "closeAllWindows", Qt::DirectConnection);
        --s_closingAll;
    }
}

bool UserPrompt::closingAllWindows()
{
    return s_closingAll > 0;
}

UpdateDisplay* UserPrompt::makeUpdateDisplay()
{
    return s_userPrompt ? s_userPrompt->newUpdateDisplay() : nullptr;
}

bool UserPrompt::question(const Question& question)
{
    const QString text = question.infoText.isEmpty() ? question.text : question.text + QStringLiteral("\n\n") + question.infoText;
    return confirm(question.title, text);
}

void UserPrompt::notice(const Question& notice)
{
    const QString text = notice.infoText.isEmpty() ? notice.text : notice.text + QStringLiteral("\n\n") + notice.infoText;
    inform(Information, notice.title, text);
}

void UserPrompt::showNotice(const Question& notice)
{
    if (s_userPrompt) {
        s_userPrompt->notice(notice);
        return;
    }
    qDebug().noquote() << QStringLiteral("No one to tell: %1 - %2 %3").arg(notice.title, notice.text, notice.infoText);
}

bool UserPrompt::askQuestion(const Question& question)
{
    if (s_userPrompt)
        return s_userPrompt->question(question);
    qDebug().noquote() << QStringLiteral("No one to ask, answering no: %1 - %2").arg(question.title, question.text);
    return false;
}

UserPrompt::FileAnswer UserPrompt::abortRetryIgnore(const QString& title, const QString& text)
{
    qDebug().noquote() << QStringLiteral("No box to show, answering abort: %1 - %2").arg(title, text);
    return Abort;
}

UserPrompt::FileAnswer UserPrompt::askAbortRetryIgnore(const QString& title, const QString& text)
{
    if (s_userPrompt)
        return s_userPrompt->abortRetryIgnore(title, text);
    qDebug().noquote() << QStringLiteral("No one to ask, answering abort: %1 - %2").arg(title, text);
    return Abort;
}

UserPrompt::Progress::~Progress() = default;

std::unique_ptr<UserPrompt::Progress> UserPrompt::newProgress(const QString&, int)
{
    return nullptr;
}

std::unique_ptr<UserPrompt::Progress> UserPrompt::startProgress(const QString& label, int maximum)
{
    return s_userPrompt ? s_userPrompt->newProgress(label, maximum) : nullptr;
}

QString UserPrompt::chooseFolder(const QString& title, const QString& start)
{
    qDebug().noquote() << QStringLiteral("No chooser to show, choosing nothing: %1 - %2").arg(title, start);
    return QString();
}

QString UserPrompt::askFolder(const QString& title, const QString& start)
{
    if (s_userPrompt)
        return s_userPrompt->chooseFolder(title, start);
    qDebug().noquote() << QStringLiteral("No one to ask, choosing nothing: %1 - %2").arg(title, start);
    return QString();
}

UserPrompt::Busy::~Busy() = default;

namespace {

UserPrompt::BusyMaker& installedBusyMaker()
{
    static UserPrompt::BusyMaker maker;
    return maker;
}

// The progress of a program that shows none: it keeps its values, so the
// command counts the same, and is never visible.
class UnshownBusy : public UserPrompt::Busy
{
public:
    explicit UnshownBusy(int maximum) : m_maximum(maximum) {}
    void setValue(int value) override { m_value = value; }
    int value() const override { return m_value; }
    void setMaximum(int maximum) override { m_maximum = maximum; }
    int minimum() const override { return 0; }
    int maximum() const override { return m_maximum; }
    void show() override {}
    bool isVisible() const override { return false; }
    qint64 paintStep() const override { return 0; }

private:
    int m_value = 0;
    int m_maximum;
};

} // namespace

void UserPrompt::installBusyMaker(BusyMaker maker)
{
    installedBusyMaker() = std::move(maker);
}

std::unique_ptr<UserPrompt::Busy> UserPrompt::startBusy(const QString& label, int maximum, int delayMs,
                                                        const QString& name)
{
    if (const BusyMaker& maker = installedBusyMaker()) {
        if (std::unique_ptr<Busy> busy = maker(label, maximum, delayMs, name))
            return busy;
    }
    return std::make_unique<UnshownBusy>(maximum);
}
