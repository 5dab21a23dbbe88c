// Decisions of the program's start-up that do not need the whole program:
// which splash image fits the desktop, and what a process does when another
// instance of the program already runs.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class ProgramArguments;

namespace StartupRules {

// The splash image for a desktop of that height (all screens together):
// the 2560 one from 2560 pixels, the 1080 one from 1080, else the small one.
QString splashImageFor(int desktopHeight);

// How a restarting process waits for the instance it replaces: up to
// `checks` checks, one each `intervalMs`, then `settleMs` more once it is
// gone.
struct RestartTiming
{
    int checks = 31;
    int intervalMs = 1000;
    int settleMs = 2000;
};

// Sleeps `intervalMs`, asks `isRunning`, and so on until it answers false
// (then sleeps settleMs and returns true) or the checks are used up (false).
bool waitForOtherInstance(const std::function<bool()>& isRunning, const RestartTiming& timing = RestartTiming(),
                          const std::function<void(int)>& sleepMs = {});

// What a process does when another instance runs: with "-restart" it waits
// for that instance to quit and goes on (true); otherwise it hands the named
// files to it, joined by "||", or tells the user that the program already
// runs, and ends (false). A line naming only unsupported files ends silently.
bool handleOtherInstance(const ProgramArguments& arguments, const std::function<bool()>& isRunning,
                         const std::function<bool(const QString& message, int timeoutMs)>& sendMessage,
                         const RestartTiming& timing = RestartTiming());

// The files named by a message from another instance ("||" between names,
// empty names kept). Plug-in archives stay in the list: the installer asks
// before it installs one.
QStringList filesFromMessage(const QString& message);

} // namespace StartupRules
