// The program's line-selection unit as the notification views reach it.
#include "notify/job/NotifyProgram.h"

SwitchCommandFn& ProgramSwitchCommand() {
    static SwitchCommandFn fn;
    return fn;
}

std::string SendProgramSwitchCommand(const std::string& command) {
    const SwitchCommandFn& fn = ProgramSwitchCommand();
    return fn ? fn(command) : std::string();
}
