// Texts that must outlive the message they are posted with: a thread reads the
// text when it gets to the message, which may be after its sender has gone.
#pragma once
#include <string>

// `text` kept for the life of the program (each text once); the pointer stays valid.
const char* KeptText(const std::string& text);
