// A grid view as a derived view makes one, recording what its hooks are
// told, and the helpers that size it to a number of rows.
#pragma once
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <vector>

#include "GridTestUtil.h"
#include "grid/Brows.h"

namespace gridtest {

class CTestGrid : public CBrows {
public:
    std::vector<long> m_dblClicks;
    std::vector<QPoint> m_rButtons;
    std::function<std::string(int)> m_calc;
    std::function<void(CBrowsHeader*, COLORREF*, COLORREF*)> m_colors;

    void OnRecordRButton(int x, int y) override { m_rButtons.push_back(QPoint(x, y)); }
    void GetCellColors(CBrowsHeader* column, COLORREF* text, COLORREF* back) override {
        if (m_colors) m_colors(column, text, back);
    }
    void OnRecordDblClk(long recno) override { m_dblClicks.push_back(recno); }
    std::string GetCalcText(int column) override { return m_calc ? m_calc(column) : CBrows::GetCalcText(column); }
};

// Record numbers of the page, top to bottom.
inline std::vector<long> PageOf(const CBrowsCore& g) {
    std::vector<long> out;
    for (const RecInfo& r : g.GetPage()) out.push_back(r.nRecNo);
    return out;
}

// `count` entries of an order's walk from `first`.
inline std::vector<long> Slice(const std::vector<long>& walk, size_t first, size_t count) {
    std::vector<long> out;
    for (size_t i = first; i < walk.size() && i < first + count; ++i) out.push_back(walk[i]);
    return out;
}

inline size_t IndexOf(const std::vector<long>& walk, long recno) {
    for (size_t i = 0; i < walk.size(); ++i)
        if (walk[i] == recno) return i;
    return walk.size();
}

// Shows the grid with a viewport `width` wide and tall enough for `rows`
// rows per page once the default fonts are made (header 18, rows 15 + 1).
inline void ShowGrid(CBrows& g, int rows, int width = 600) {
    g.setFrameShape(QFrame::NoFrame);
    g.resize(width + 40, 300);
    g.show();
    QApplication::processEvents();
    const int extraW = g.width() - g.viewport()->width();
    const int extraH = g.height() - g.viewport()->height();
    const int viewport = rows <= 1 ? 10 : 18 + (rows - 1) * 16 + 8;
    g.resize(width + extraW, viewport + extraH);
    QApplication::processEvents();
}

// Ctrl held down (the grid sees only its own Ctrl key messages).
inline void CtrlDown(QWidget* w) { QTest::keyPress(w, Qt::Key_Control); }
inline void CtrlUp(QWidget* w) { QTest::keyRelease(w, Qt::Key_Control, Qt::ControlModifier); }

inline void Wheel(QWidget* viewport, bool forward) {
    QWheelEvent e(QPointF(20, 40), viewport->mapToGlobal(QPointF(20, 40)), QPoint(), QPoint(0, forward ? 120 : -120),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &e);
}

}  // namespace gridtest
