// The reasons the system gives for a failed call, in the words the programs'
// Russian messages quote them with: "Браузер не запускается (нет такого файла
// или папки)". The one table of them: every error number the system defines
// is said in Russian, and any other number as "системная ошибка <number>", so
// a message reads the same whatever the machine's locale (the C library's own
// text, strerror, follows LC_MESSAGES and may be in a language the CP1251 logs
// cannot even hold). Every message that quotes a system reason takes it from here.
#pragma once
#include <string>

namespace sysreason {

// The reason for the error number `error` (an errno value).
std::string Text(int error);

}  // namespace sysreason
