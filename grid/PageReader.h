// CPageReader: reads the records of one page of an order for the grid view and
// the grid list control, with as few record reads as the table engine allows.
//
// Every positioning call of the engine reads the record it lands on, so a page
// is read in the direction the order is walked: records before a starting
// record are read while stepping back from it, records after it while stepping
// forward. A page of n rows thus costs n reads, plus one when a page is built
// around a record with rows on both sides of it (the order has to come back to
// that record), plus one when it must be told whether that record is the last.
//
// The reader also notes the order's percent position of a page's first and last
// row while the order stands on them, so that the scroll thumb needs no reads.
//
// Row is the caller's row type with the members `recno` (long) and `pct`
// (double, NaN when not known); `read` fills a row from the order's current record.
#pragma once
#include <cmath>
#include <deque>
#include <functional>
#include <limits>

#include "fox/FoxLocate.h"
#include "fox/FoxTable.h"

namespace grid {

constexpr double kUnknownPercent = std::numeric_limits<double>::quiet_NaN();

// Goes to a record when the table has it (no error box for a record that a
// pack elsewhere has removed); false otherwise.
inline bool GotoRecord(CFoxLocate* order, long recno) {
    if (!order || recno < 1) return false;
    CFoxTable* t = order->GetTable();
    if (!t || recno > t->RecCount()) return false;
    return order->Goto(recno);
}

// The order's table, opened on first use (the order then starts at its first
// record); nullptr without an order or a table, or when the table cannot be opened.
inline CFoxTable* OpenedTable(CFoxLocate* order, const char* operation) {
    CFoxTable* t = order ? order->GetTable() : nullptr;
    if (!t) return nullptr;
    if (!t->IsOpen()) {
        if (!t->EnsureOpen(operation)) return nullptr;
        order->Rewind();
    }
    return t;
}

// Whether the order's current record is one the order shows. A record stays
// reachable by its number after it stopped being one: another table object
// deleted it (and the table skips deleted records), or it was changed so that
// it no longer passes the table's filter or the order's FOR condition.
inline bool IsShownRecord(CFoxLocate* order) {
    if (!order || !order->GetTable() || order->Eof()) return false;
    return order->CurrentPasses();
}

// Steps n records from record p: the order is positioned on p; a step forward
// at the end or back at the beginning fails, and so does a step that ends
// before the beginning or after the end. A step of 0 reports the record.
inline bool StepFrom(CFoxLocate* order, long p, long n) {
    if (!GotoRecord(order, p)) return false;
    if (n == 0) return !order->Eof();
    if ((n > 0 && order->Eof()) || (n < 0 && order->Bof())) return false;
    return order->Skip(n);
}

// The scroll thumb position (0..100) of a page row's percent position: its
// integer part above 1, 1 for anything just above 0, else 0. A percent not noted
// while the page was read (NaN) is asked for once, on record `recno`, and kept in `pct`.
inline int ThumbPos(CFoxLocate* order, long recno, double& pct) {
    if (std::isnan(pct)) pct = GotoRecord(order, recno) ? order->Percent() : 0;
    if (pct > 1.0000001) return static_cast<int>(pct);
    if (pct > 0.0000001) return 1;
    return 0;
}

template <class Row>
class CPageReader {
public:
    using ReadFn = std::function<Row()>;
    CPageReader(CFoxLocate* order, ReadFn read) : m_order(order), m_read(std::move(read)) {}

    // The current record and the ones after it, until `total` rows or the end.
    // False when the order ended before the page was full.
    bool Forward(std::deque<Row>& out, size_t total) {
        out.push_back(Read());
        out.back().pct = m_order->Percent();
        return More(out, total);
    }

    // Appends the records after the current one until `total` rows or the end.
    bool More(std::deque<Row>& out, size_t total) {
        while (out.size() < total) {
            if (!m_order->Skip(1)) return false;
            out.push_back(Read());
        }
        if (!out.empty()) out.back().pct = m_order->Percent();
        return true;
    }

    // Prepends up to `count` records before the current one (not included).
    // True when the beginning of the order stopped it.
    bool Backward(std::deque<Row>& out, size_t count) {
        size_t k = 0;
        bool atBegin = false;
        while (k < count) {
            if (!m_order->Skip(-1)) {
                atBegin = true;
                break;
            }
            out.push_front(Read());
            ++k;
        }
        // The order stands on the first row read (or, at the beginning, on the first record).
        if (k > 0) out.front().pct = m_order->Percent();
        return atBegin;
    }

    // The page at the end of the order: `count` records ending with the last one
    // (fewer when the order is shorter).
    void AtEnd(std::deque<Row>& out, size_t count) {
        out.clear();
        if (!m_order->Unwind()) return;
        out.push_back(Read());
        out.back().pct = m_order->Percent();
        if (count > 1) Backward(out, count - 1);
    }

    // The page around the current record c: up to `before` records before it
    // (fewer at the beginning, which the page then makes up after c), c, and
    // the records after it until `total` rows. When c is the last record the
    // page is the end page of `endCount` records instead.
    void Around(std::deque<Row>& out, size_t before, size_t total, size_t endCount) {
        out.clear();
        const long c = m_order->RecNo();
        Row cRow = Read();
        std::deque<Row> back;
        bool atBegin = false;
        if (before > 0) {
            atBegin = Backward(back, before);
            if (!back.empty()) {
                if (!GotoRecord(m_order, c)) {
                    out = std::move(back);
                    return;
                }
                cRow = Read();
            } else {
                cRow = Read();  // the engine stands on c again (the first record)
            }
        }
        if (back.empty()) cRow.pct = m_order->Percent();
        std::deque<Row> fwd;
        fwd.push_back(std::move(cRow));
        const size_t want = total > back.size() ? total - back.size() : 1;
        bool ended = false;
        if (want > 1) {
            ended = !More(fwd, want);
        } else {
            // Whether c is the last record decides between this page and the end page.
            fwd.back().pct = m_order->Percent();
            ended = !m_order->Skip(1);
        }
        if (ended && fwd.size() == 1) {
            const size_t need = endCount > 0 ? endCount - 1 : 0;
            while (back.size() > need) back.pop_front();
            if (back.size() < need && !atBegin && GotoRecord(m_order, back.empty() ? c : back.front().recno))
                Backward(back, need - back.size());
        }
        out = std::move(back);
        for (Row& r : fwd) out.push_back(std::move(r));
    }

    // The page before a page whose first row `first` has been read, the order now
    // standing on the record before it: up to `total` - 1 records ending with that
    // one (a one-row page: that record alone), then `first`. When the beginning of
    // the order comes first, the page fills up after `first`.
    void Before(std::deque<Row>& out, Row first, size_t total) {
        out.clear();
        const long firstRec = first.recno;
        out.push_back(Read());
        const size_t back = total > 1 ? total - 1 : 1;  // records before `first`
        const bool atBegin = Backward(out, back - 1);
        if (out.size() == 1) out.front().pct = m_order->Percent();
        if (out.size() < total) out.push_back(std::move(first));
        if (atBegin && out.size() < total && GotoRecord(m_order, firstRec)) More(out, total);
    }

    // The page after a page whose last row `last` has been read, the order now
    // standing on the record after it: `last` (not on a one-row page), that
    // record and the ones after it until `total` rows or the end.
    void After(std::deque<Row>& out, Row last, size_t total) {
        out.clear();
        if (total > 1) out.push_back(std::move(last));
        out.push_back(Read());
        if (out.size() == 1) out.back().pct = m_order->Percent();
        More(out, total);
    }

    // A page read again from its records. `old` is the page as shown, rows of any
    // type; `recnoOf(oldRow)` gives a row's record and `keep(row, oldRow)` carries
    // over to the new row what the caller keeps of the old one. The records the
    // order still shows are read again in their order, up to `total`; the page then
    // fills up after the last record reached (from the beginning when none was),
    // and is the end page of `endCount` records when nothing is left.
    template <class Old, class RecNoOf, class Keep>
    void Again(std::deque<Row>& out, const std::deque<Old>& old, RecNoOf recnoOf, Keep keep, size_t total,
               size_t endCount) {
        out.clear();
        long lastVisited = -1;
        for (const Old& o : old) {
            if (out.size() >= total) break;
            const long recno = recnoOf(o);
            if (!GotoRecord(m_order, recno)) continue;
            lastVisited = recno;
            // A record deleted by another table object leaves the page.
            if (!IsShownRecord(m_order)) continue;
            Row r = Read();
            keep(r, o);
            if (out.empty()) r.pct = m_order->Percent();
            out.push_back(std::move(r));
        }
        if (out.size() >= total) {
            out.back().pct = m_order->Percent();
        } else if (lastVisited > 0) {
            // The order stands on the last record reached: continue after it.
            More(out, total);
        } else if (m_order->Rewind()) {
            Forward(out, total);
        }
        if (out.empty()) AtEnd(out, endCount);
    }

private:
    Row Read() {
        Row r = m_read();
        r.recno = m_order->RecNo();
        r.pct = kUnknownPercent;
        return r;
    }

    CFoxLocate* m_order;
    ReadFn m_read;
};

}  // namespace grid
