// CFoxString: a string with the engine's value printer, as the grid uses it.
#pragma once
#include <string>

#include "fox/FoxValue.h"

class CFoxString : public std::string {
public:
    CFoxString() = default;
    CFoxString(const std::string& s) : std::string(s) {}
    CFoxString(const char* s) : std::string(s ? s : "") {}
    // Prints `value` into `picture`: every "%V" becomes the value as the grid
    // shows it (CFoxValue::Display), "%%" a "%"; an empty picture means "%V".
    CFoxString& Format(const std::string& picture, const CFoxValue& value);
};
