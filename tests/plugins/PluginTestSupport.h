// Helpers of the plug-in host tests: bundles on disk with real test
// libraries, a hub that records what plug-ins report, a prompt that answers
// from a script, and a capture of the debug log.
#pragma once

#include "common/NullPluginHub.h"
#include "core/state/UserPrompt.h"
#include "plugins/PluginFileData.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// Writes `content` to `path`, creating its folders.
void writeFile(const QString& path, const QByteArray& content = "data");

// The built test library `target` (e.g. "plugin_alpha").
QString testPluginFile(const QString& target);

// The manifest text the scribe writes for these properties (name ->
// value; string lists as QStringList); properties left out keep their
// defaults when read.
QByteArray manifestText(const QMap<QString, QVariant>& properties);

// A bundle `folder`/`bundle` holding the manifest and, when `libTarget` is
// set, that test library as "lib/<libTarget>.so" (named in linuxLibFile).
QString makeBundle(const QString& folder, const QString& bundle, const QString& identifier,
                   const QString& libTarget, QMap<QString, QVariant> properties = {});

// One entry of a test archive. A declared size >= 0 is written into the
// header in place of the real one (the data is then stored uncompressed).
struct ZipEntry
{
    enum Kind { File, Folder, Link };
    QString name;
    QByteArray data;
    Kind kind = File;
    qint64 declaredSize = -1;
};
// Writes the archive with QuaZip's writing side; false on any failure.
bool writeZip(const QString& path, const QList<ZipEntry>& entries);

// Everything written to the debug log while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QString text() const;
    bool contains(const QString& text) const { return this->text().contains(text); }
};

class FakeHub : public NullPluginHub
{
public:
    QStringList events;

    bool startPluginData(QString const& name) override
    {
        events.append(name);
        return true;
    }
};

// Answers questions from `answers` in turn (no when they run out) and
// records every question and message.
class ScriptedPrompt : public UserPrompt
{
public:
    ScriptedPrompt() { install(this); }
    ~ScriptedPrompt() override { install(nullptr); }

    QList<bool> answers;
    QList<Question> questions;
    QStringList messages; // "title|text"

    void inform(Severity, const QString& title, const QString& text) override { messages.append(title + '|' + text); }
    bool confirm(const QString&, const QString&) override { return false; }
    bool chooseFolders(QString&, QString&) override { return false; }
    bool question(const Question& q) override
    {
        questions.append(q);
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    QStringList titles() const
    {
        QStringList list;
        for (const Question& q : questions)
            list.append(q.title);
        return list;
    }
};
