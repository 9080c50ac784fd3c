// The `opovesh` layout and its tag.
#include "notify/tables/FoxTblOpovesh.h"

const char* const kOpoveshStru =
    "spisname:C:250:0,comment:C:250:0,smstext:C:70:0,dbfname:C:250:0,filename:C:250:0,username:C:45:0,"
    "hot_num:N:2:0,krit_opov:N:1:0,lastupdate:T:8:0,smssend:L:1:0,vip_first:L:1:0";

CFoxTblOpovesh::CFoxTblOpovesh(const char* name, unsigned mode, const char* stru) : CFoxTable(name, mode, stru) {}

// Only the "Hotnum" tag is built, keyed on hot_num; the result is that of Index.
bool CFoxTblOpovesh::CreateTags() { return m_tagHotnum.Index("hot_num"); }
