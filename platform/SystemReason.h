// The reasons the system gives for a failed call, in the words the programs'
// Russian messages quote them with: "Браузер не запускается (нет такого файла
// или папки)". The errors a data root, a recordings disk or a program start
// meet are said in Russian; any other keeps the system's own text.
#pragma once
#include <string>

namespace sysreason {

// The reason for the error number `error` (an errno value).
std::string Text(int error);

}  // namespace sysreason
