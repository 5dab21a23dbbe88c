// Tool-form tests over real versions: JPEG masters in a real catalog, the
// program's pipes registered, a state object with the reference option
// list, and the command hub's undo stack with the version made hot.
#pragma once

#include "VersionFixture.h"

#include "commands/selection/Commander.h"
#include "core/state/Globals.h"
#include "options/OptionList.h"

#include <QByteArray>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

class SettingsLayer;

namespace toolstest {

// A JPEG of a small scene: a sky gradient over darker ground with a red,
// a green and a blue patch, in the tones 40 to 210 (so automatic levels
// have something to stretch).
QByteArray sceneJpeg(int width, int height);

class ToolsFixture : public VersionFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A ready version of a JPEG master, made hot.
    Version hotVersion(const QString& name, const QByteArray& bytes = QByteArray());
    // The current layer of a version's settings.
    static const SettingsLayer* currentLayer(const Version& version);
    static const OptionList& currentOptions(const Version& version);
    static Commander& hub() { return *Commander::instance(); }
    // Lets queued notifications and events through.
    static void pump();
    // Pumps until `done` holds; false after timeoutMs. Bounded by time, not
    // by a count of turns: on a crowded machine a render takes seconds, and
    // any count of turns runs out before it.
    static bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000);

    std::unique_ptr<Globals> m_globals;
    std::unique_ptr<OptionList> m_reference;
    QPair<BString, BString> m_homes;
};

} // namespace toolstest
