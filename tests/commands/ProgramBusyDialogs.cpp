// The commands' busy progress shows here as it does in the program: a
// progress dialog from the program's busy maker, which the tests watch and
// take pictures of. The test prompts some tests install leave it in place.
#include "core/state/UserPrompt.h"
#include "ui/dialogs/DialogPrompt.h"

#include <gtest/gtest.h>

namespace {

class ProgramBusyDialogs : public ::testing::Environment
{
public:
    void SetUp() override { UserPrompt::installBusyMaker(&DialogBusy::make); }
    void TearDown() override { UserPrompt::installBusyMaker(nullptr); }
};

const ::testing::Environment* const s_programBusyDialogs =
    ::testing::AddGlobalTestEnvironment(new ProgramBusyDialogs);

} // namespace
