// The table shared by the processes of the two-process test.
#pragma once
#include <string>

#include "fox/Fox.h"

class CFoxShare : public CFoxTable {
public:
    CFoxShare() : CFoxTable("share", UM_DELE | UM_RDWR, "writer:N:2:0,seq:N:8:0,key:C:20:0,val:N:8:0,upd:N:8:0,chk:N:10:0") {}
    CFoxField m_writer{this, "Writer"};
    CFoxField m_seq{this, "Seq"};
    CFoxField m_key{this, "Key"};
    CFoxField m_val{this, "Val"};
    CFoxField m_upd{this, "Upd"};
    CFoxField m_chk{this, "Chk"};
    CFoxIndex m_index{this};
    CFoxTag m_tagKey{&m_index, "Key"};
    CFoxTag m_tagRow{&m_index, "Row"};
    CFoxTag m_tagVal{&m_index, "Val"};
};

// Keys with many equal ones and long common beginnings.
inline std::string ShareKey(unsigned r) { return "k" + std::to_string(r % 97) + std::string(r % 11, '-') + std::to_string(r % 13); }

// A check value over the fields a writer changes together.
inline long ShareCheck(long writer, long seq, const std::string& key, long val) {
    unsigned long h = 1469598103u;
    for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    h ^= static_cast<unsigned long>(writer * 1000003 + seq * 7 + val * 13);
    return static_cast<long>(h % 1000000000u);
}
