// The table the write sweeps work on (a killed writer, a refused one): four
// tags (one descending, one with a FOR condition) and a memo, its rows made
// from their numbers, so that a sweep knows what each record must hold.
#pragma once
#include <string>
#include <vector>

#include "FoxTestUtil.h"
#include "fox/Fox.h"
#include "platform/Text.h"

namespace foxsweep {

class CReg : public CFoxTable {
public:
    explicit CReg(unsigned mode = UM_RDWR) : CFoxTable("reg", mode, "k:N:8:0,s:C:24:0,t:T:8:0,on:L:1:0,m:M:4:0") {}
    CFoxField m_k{this, "K"}, m_s{this, "S"}, m_t{this, "T"}, m_on{this, "ON"}, m_m{this, "M"};
    CFoxIndex m_index{this};
    CFoxTag m_tagK{&m_index, "K"}, m_tagS{&m_index, "S"}, m_tagT{&m_index, "T"}, m_tagOn{&m_index, "KON"};
    std::vector<CFoxTag*> Tags() { return {&m_tagK, &m_tagS, &m_tagT, &m_tagOn}; }
};

constexpr long kBase = 1700000000;

struct Row {
    long k = 0;
    std::string s;
    long t = 0;
    bool on = false;
    std::string m;
};

// Row i of a table made with `rows` rows; appended rows (i >= rows) have keys
// that fall between the others, so their keys go into full leaves and split them.
inline Row MakeRow(long i, long rows) {
    Row r;
    if (i < rows) {
        r.k = (i * 37) % 1009;
        r.s = txt::Format("row %05ld", (i * 7919) % 10007);
        r.t = kBase + i * 60;
        r.on = i % 3 != 0;
        if (i % 5 == 0) r.m = std::string(40 + i % 90, static_cast<char>('a' + i % 26));
    } else {
        const long j = i - rows;
        r.k = (j * 113) % 1009;
        r.s = txt::Format("row %05ld+", (j * 4001) % 10007);
        r.t = kBase + ((j * 211) % rows) * 60 + 30;
        r.on = j % 2 == 0;
        r.m = txt::Format("appended memo %ld", j);
    }
    return r;
}

// The new values an edit gives record `rec` of a table made with `rows` rows.
inline Row EditedRow(long rec, long rows) {
    Row r;
    r.k = (rec * 71) % 1009 + 1;
    r.s = txt::Format("edited %05ld", (rec * 31) % 10007);
    r.t = kBase + ((rec * 17) % rows) * 60 + 45;
    r.on = rec % 2 == 1;
    r.m = txt::Format("edited memo %ld", rec);
    return r;
}

inline void Put(CReg& t, const Row& r) {
    t.m_k = r.k;
    t.m_s = r.s;
    t.m_t = foxtest::DateTimeText(r.t);
    t.m_on = r.on;
    t.m_m = r.m;
}

inline bool Is(CReg& t, const Row& r) {
    return t.m_k.GetLng() == r.k && t.m_s.GetString() == r.s && t.m_t.GetString() == foxtest::DateTimeText(r.t) &&
           (t.m_on.GetLng() != 0) == r.on && t.m_m.GetString() == r.m;
}

// Appends rows `rows` to `rows + n - 1` of a table made with `rows` rows;
// false at the first that fails.
inline bool AppendRows(CReg& t, long rows, long n) {
    for (long i = rows; i < rows + n; ++i) {
        if (!t.Blank()) return false;
        Put(t, MakeRow(i, rows));
        if (!t.Append()) return false;
    }
    return true;
}

}  // namespace foxsweep
