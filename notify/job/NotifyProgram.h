// What the program hands the notification views at start-up: the command to
// its line-selection unit (Dovrel's application object sends it through its
// CSwitchUnit). Empty: no unit, commands get no answer.
#pragma once
#include "notify/job/NotificationJob.h"

SwitchCommandFn& ProgramSwitchCommand();
// Calls ProgramSwitchCommand() when it is set.
std::string SendProgramSwitchCommand(const std::string& command);
