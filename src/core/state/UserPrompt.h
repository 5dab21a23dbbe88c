// How code without a window of its own puts a message or a question to the
// user, so it runs headless (tests, a second process) and a test can answer.
// The program installs DialogPrompt (message boxes) at start-up; without an
// installed prompt messages only go to the log, questions are answered "no"
// (a failing file operation "Abort") and the first-run folder choice keeps
// the proposed folders. The workspace installs its own prompt over
// DialogPrompt (warning dialogs, the first-run folder dialog).
#pragma once

#include <QString>

#include <functional>
#include <memory>

class UpdateDisplay;

class UserPrompt
{
public:
    virtual ~UserPrompt();

    enum Severity { Information, Critical };

    // A message with one OK button.
    virtual void inform(Severity severity, const QString& title, const QString& text) = 0;
    // A Yes/No question with No as the default; true for Yes.
    virtual bool confirm(const QString& title, const QString& text) = 0;
    // The first-run choice of the user folder and the catalog folder, both
    // proposed in the arguments (with native separators) and replaced by the
    // user's entries; false when the user cancelled.
    virtual bool chooseFolders(QString& userFolder, QString& catalogFolder) = 0;
    // A new window for the update check and the help opener (the caller
    // disposes of it); null where the prompt shows none.
    virtual UpdateDisplay* newUpdateDisplay();

    // A question with its own button labels. `warningKey` names the stored
    // "do not show this again" answer: when `suppressible`, the user may tick
    // it, and a question so answered is taken as accepted without asking.
    // All texts are plain text (no markup).
    struct Question
    {
        QString title;
        QString text;
        QString infoText;
        QString acceptLabel; // empty: "Yes"
        QString cancelLabel; // empty: "Cancel"
        QString warningKey;
        bool suppressible = true;
    };
    // True for accept. By default the Yes/No question of confirm().
    virtual bool question(const Question& question);
    // A notice with one OK button and the same texts and key (the labels
    // are not used). By default an Information message of inform().
    virtual void notice(const Question& notice);

    // The three answers to a file operation that keeps failing.
    enum FileAnswer { Abort, Retry, Ignore };
    // A critical question with the buttons Abort, Retry and Ignore, Retry
    // the default. By default Abort: nothing is retried without a user.
    virtual FileAnswer abortRetryIgnore(const QString& title, const QString& text);

    // Installs `prompt` (not owned), or removes it with null. GUI thread.
    static void install(UserPrompt* prompt);
    static UserPrompt* installed();

    // The installed prompt's answers, or the headless ones above.
    static void show(Severity severity, const QString& title, const QString& text);
    static bool ask(const QString& title, const QString& text);
    static bool askFolders(QString& userFolder, QString& catalogFolder);
    static UpdateDisplay* makeUpdateDisplay();
    // Closes the windows of a widget application (through its slot, so code
    // below the widget library can ask); nothing in other applications.
    static void closeAllWindows();
    // True while closeAllWindows runs: windows that would animate their close
    // accept it at once, so the program can quit or restart.
    static bool closingAllWindows();
    static bool askQuestion(const Question& question);
    static void showNotice(const Question& notice);
    // Headless: Abort.
    static FileAnswer askAbortRetryIgnore(const QString& title, const QString& text);

    // The progress of a long file pass that the user may stop. The pass
    // hands in its values (0 to the maximum) as it goes and asks
    // cancelled() between its files; once that is true it stops and takes
    // back what it did.
    class Progress
    {
    public:
        virtual ~Progress();
        virtual void setValue(int value) = 0;
        virtual bool cancelled() = 0;
    };
    // A progress of `maximum` steps labelled `label`, shown while it lives;
    // null where the prompt shows none. By default null: nothing is
    // cancelled without a user.
    virtual std::unique_ptr<Progress> newProgress(const QString& label, int maximum);
    // The installed prompt's progress, or null.
    static std::unique_ptr<Progress> startProgress(const QString& label, int maximum);

    // The progress a long command shows while it works, without a Cancel
    // button: user input waits until the command is done. A maximum of 0
    // shows a bar that moves by itself.
    class Busy
    {
    public:
        virtual ~Busy();
        virtual void setValue(int value) = 0;
        virtual int value() const = 0;
        virtual void setMaximum(int maximum) = 0;
        virtual int minimum() const = 0;
        virtual int maximum() const = 0;
        // Shows it now and lets it paint (user input still waits).
        virtual void show() = 0;
        virtual bool isVisible() const = 0;
        // How far the value must move before the bar paints anything new,
        // for a caller that hands on only those values; 0 where every value
        // may paint (also while it is not shown).
        virtual qint64 paintStep() const = 0;
    };
    // Makes a busy progress labelled `label` of `maximum` steps that shows
    // by itself after `delayMs` of work; `name` is its object name.
    using BusyMaker = std::function<std::unique_ptr<Busy>(const QString& label, int maximum, int delayMs,
                                                          const QString& name)>;
    // The program's maker of busy progresses (GUI thread), installed apart
    // from the prompt: a prompt that answers questions in the user's stead
    // leaves the progress as the program shows it. Empty: none is shown.
    static void installBusyMaker(BusyMaker maker);
    // The installed maker's progress, or one that only keeps its values and
    // never shows: never null.
    static std::unique_ptr<Busy> startBusy(const QString& label, int maximum, int delayMs, const QString& name);

    // The platform's folder chooser (folders only), titled `title` and
    // starting in `start`: the chosen folder, empty when cancelled. By
    // default empty: no folder is chosen without a user.
    virtual QString chooseFolder(const QString& title, const QString& start);
    static QString askFolder(const QString& title, const QString& start);
};
