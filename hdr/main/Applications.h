// The process entry of ZandrelHDR: the launch mode from the command line and
// the application class of each mode.
#pragma once

#include "app/HDRApplication.h"

class BatchProcessCore;
class BatchProcessWindow;
class MergeNavigateItem;
class Navigator;
class SplitNavigateItem;

class ParameterParser
{
public:
    // Argument 1 only: "-b" batch (3), "-a" single RAW (2), anything else
    // merge (1).
    static int parseLaunchMode(int argc, char** argv);
};

class AppEntry
{
public:
    // The application of the mode (owned by the caller), or null.
    static HDRApplication* acquire(int& argc, char** argv);
};

// Merge and single RAW: three steps behind a navigator, the first of type
// `First`.
template <typename First>
class StepApplication : public HDRApplication
{
public:
    StepApplication(int& argc, char** argv);
    ~StepApplication() override;

    Navigator* navigator() const { return m_navigator; }
    First* firstStep() const { return m_first; }

protected:
    QWidget* onInitMainWidget() override;
    void onLoadImage() override;
    void onQuit() override;
    void execWelcomeDialog(QString const& page) override;

private:
    Navigator* m_navigator = nullptr;
    First* m_first = nullptr;
};

class MergeApplication : public StepApplication<MergeNavigateItem>
{
public:
    using StepApplication::StepApplication;

protected:
    QString welcomeHTMLRelativePath() const override;
};

class SingleRawApplication : public StepApplication<SplitNavigateItem>
{
public:
    using StepApplication::StepApplication;

protected:
    QString welcomeHTMLRelativePath() const override;
};

class BatchProcessApplication : public HDRApplication
{
public:
    BatchProcessApplication(int& argc, char** argv);
    ~BatchProcessApplication() override;

    BatchProcessWindow* batchWindow() const { return m_window; }
    BatchProcessCore* batchCore() const { return m_core; }

protected:
    QWidget* onInitMainWidget() override;
    void onLoadImage() override;

private:
    BatchProcessCore* m_core = nullptr;
    BatchProcessWindow* m_window = nullptr;
};

// The working part of main(): the exit code of the program (-1 without
// support files, -3 without an application).
int runHDRProgram(int& argc, char** argv);
