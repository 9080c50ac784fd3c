/*
 * Converts item lists with free functions. SplitScriptItems cuts the text at each comma and
 * unquotes each part, and FormatOpvBlock and FormatSmsBlock then sort each item by whether it
 * begins with "SMS:".
 */
#include "notify/scripts/MessageScriptBlocks.h"

#include "platform/Text.h"

namespace {
std::string Unquote(const std::string& item) {
    std::string t = txt::Trim(item);
    // The first and last characters are dropped whether or not they are quotes, and an item
    // shorter than two characters becomes empty: ` "A" ` gives A, while `5` gives an empty item.
    // MessageScript::SplitItems, by contrast, removes only quotes that are present.
    t = t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string();
    return txt::Trim(t);
}
// On an item shorter than four characters, compare covers the whole item and cannot return 0.
bool IsSms(const std::string& item) { return item.compare(0, 4, "SMS:") == 0; }
}  // namespace

std::vector<std::string> SplitScriptItems(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        items.push_back(Unquote(text.substr(start, comma - start)));
        start = comma + 1;
    }
    // A trailing part of only blanks adds no item, but an empty part between two commas still adds
    // an empty item.
    if (!txt::Trim(text.substr(start)).empty()) items.push_back(Unquote(text.substr(start)));
    return items;
}

std::string FormatOpvBlock(const std::string& text) {
    std::string out = "OPV:\r\n";
    for (const std::string& item : SplitScriptItems(text))
        if (!IsSms(item)) out += item + "\r\n";
    return out;
}

std::string FormatSmsBlock(const std::string& text) {
    std::string out;
    for (const std::string& item : SplitScriptItems(text))
        if (IsSms(item)) out += txt::Trim(item.substr(4));
    return out;
}
