// The voice messages of the data root ("opovwave\*.wav") for the name dialog
// and the chooser, and the chooser's check that a message can be read.
#pragma once
#include <string>
#include <vector>

namespace msgfiles {

// The names (with extension) in the order of the folder listing.
std::vector<std::string> List(const std::string& dataRoot);
// True when message `name` lies in the folder and its first 4 bytes can be read.
bool CanRead(const std::string& dataRoot, const std::string& name);

}  // namespace msgfiles
