// Shared helpers of the start-up tests: a global state object whose
// preferences live in a temporary folder, and a user prompt that records
// what it was told and answers as the test says.
#pragma once

#include "core/state/Globals.h"
#include "core/state/UserPrompt.h"

#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class FakePrompt : public UserPrompt
{
public:
    FakePrompt() { install(this); }
    ~FakePrompt() override { install(nullptr); }

    void inform(Severity severity, const QString& title, const QString& text) override
    {
        informed.append(title + QStringLiteral(" | ") + text);
        lastSeverity = severity;
    }
    bool confirm(const QString& title, const QString& text) override
    {
        questions.append(text);
        return answerYes;
    }
    bool chooseFolders(QString& userFolder, QString& catalogFolder) override
    {
        proposedUser = userFolder;
        proposedCatalog = catalogFolder;
        ++folderQuestions;
        if (!chosenUser.isNull())
            userFolder = chosenUser;
        if (!chosenCatalog.isNull())
            catalogFolder = chosenCatalog;
        return acceptFolders;
    }

    QStringList informed;
    Severity lastSeverity = Information;
    QStringList questions;
    bool answerYes = false;
    int folderQuestions = 0;
    QString proposedUser;
    QString proposedCatalog;
    QString chosenUser;
    QString chosenCatalog;
    bool acceptFolders = true;
};

// Each test gets its own preferences store and folders; nothing touches the
// user's real ones.
class GlobalsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QStandardPaths::setTestModeEnabled(true);
    }
    void TearDown() override
    {
        m_globals.reset();
        QStandardPaths::setTestModeEnabled(false);
    }

    // The preferences store as a second reader or writer sees it.
    static std::unique_ptr<QSettings> store()
    {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Moxlet"),
                                           QStringLiteral("Zandrel Pro v2"));
    }
    static void storeValue(const QString& key, const QVariant& value) { store()->setValue(key, value); }
    static QVariant storedValue(const QString& key) { return store()->value(key); }

    Globals& make(const Globals::Hooks& hooks = Globals::Hooks())
    {
        m_globals.reset();
        m_globals = std::make_unique<Globals>(hooks);
        return *m_globals;
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    QTemporaryDir m_dir;
    std::unique_ptr<Globals> m_globals;
};
