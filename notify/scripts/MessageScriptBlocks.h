// The two converters of an item list (items in double quotes separated by
// commas: an import line's rest, the request handler's result file) into a
// message script block or an SMS text. The text is split at each comma
// (commas inside quotes are not special); each item loses its first and last
// character (the quotes) and is trimmed; the part after the last comma is an
// item when it is not empty.
#pragma once
#include <string>
#include <vector>

// The items of the list.
std::vector<std::string> SplitScriptItems(const std::string& text);
// "OPV:\r\n", then every item not beginning with "SMS:", each followed by "\r\n".
std::string FormatOpvBlock(const std::string& text);
// Every item beginning with "SMS:", without those four characters and trimmed, joined.
std::string FormatSmsBlock(const std::string& text);
