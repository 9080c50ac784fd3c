// CBrowsHeader: one column of the grid view: what it shows (a bound field, a
// field number, or a text the view computes), how (title, width, alignment,
// picture, colours), how a header click sorts it (tag and sort state), and the
// page cache: for every row of the current page the cell's text and colours,
// so that painting never reads a record. Its header button exists only while
// the column is visible; the grid's window creates and frees it.
#pragma once
#include <deque>
#include <string>

#include "grid/GridTypes.h"

class CFoxField;
class CFoxLocate;
class CBrowsCore;
class QPushButton;

// One cached cell of a page row.
struct CBrowsCell {
    std::string strText;
    COLORREF crText = 0;
    COLORREF crBack = 0;
};

class CBrowsHeader {
public:
    CBrowsHeader() = default;
    CBrowsHeader(const CBrowsHeader&) = delete;
    CBrowsHeader& operator=(const CBrowsHeader&) = delete;

    // Binding: a field, or a field number (1-based); neither: a computed column.
    CFoxField* m_pField = nullptr;
    int m_nField = 0;
    bool IsComputed() const { return !m_pField && m_nField <= 0; }

    std::string m_strTitle;
    int m_nWidth = -1;   // pixels; -1 = from the field
    int m_nAlign = -1;   // -1 = from the field type; 0 left, 1 centre, 2 right
    std::string m_strPicture;  // empty = "%V"

    COLORREF m_crText = 0;
    COLORREF m_crBack = 0;
    COLORREF m_crCurText = 0;
    COLORREF m_crCurBack = 0;

    CFoxLocate* m_pTag = nullptr;  // order of a header click; none = no sorting
    int m_nSortState = 0;          // 0 none, 1 ascending, 2 descending

    int m_nColumn = 0;  // 1-based column number
    CBrowsCore* m_pBrows = nullptr;

    // The header button while the column is visible (owned by the grid's window).
    QPushButton* m_pButton = nullptr;

    // The caption of the header button: the title with the sort mark in front.
    std::string Caption() const {
        if (m_nSortState == 1) return "* " + m_strTitle;
        if (m_nSortState == 2) return "^ " + m_strTitle;
        return m_strTitle;
    }

    // The page cache, one entry per page row.
    std::deque<CBrowsCell> m_arrCells;
    const CBrowsCell& Cell(int row) const { return m_arrCells[static_cast<size_t>(row)]; }
};

// Alignment (0 left, 1 centre, 2 right) of a field type letter.
inline int AlignOfFieldType(char type) {
    switch (type) {
        case 'B':
        case 'F':
        case 'I':
        case 'N':
        case 'Y': return 2;
        case 'L': return 1;
        default: return 0;
    }
}
