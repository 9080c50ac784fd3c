/*
 * Interns texts in a locked static set, whose nodes never move or die.
 */
#include "platform/KeptText.h"

#include <mutex>
#include <set>

const char* KeptText(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> texts;
    std::lock_guard<std::mutex> lock(mutex);
    return texts.insert(text).first->c_str();
}
