// HeadBase: the description of one column of a grid list control: the field it
// shows (1-based field number; 0 for a column the dialog computes), its title,
// its width in pixels and its alignment (0 left, 1 right, 2 centre).
// A width outside 0..2000 and an alignment outside 0..2 are worked out from
// the field when the columns are inserted; an empty title as well.
#pragma once
#include <string>

struct HeadBase {
    int nField = 0;
    std::string strTitle;
    int nWidth = -1;
    short nAlign = -1;

    HeadBase() = default;
    HeadBase(int field, std::string title, int width = -1, short align = -1)
        : nField(field), strTitle(std::move(title)), nWidth(width), nAlign(align) {}
};
