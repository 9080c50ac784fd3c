// CFoxTag: one tag of a table's compound index, bound by name when the table
// opens, and an order of the table's records (CFoxLocate). A tag the class
// declares but the file lacks leaves the table usable; only using that tag is
// an error. A table class declares its CFoxIndex before its CFoxTag members.
// Every tag of the file, declared or not, is kept up to date on every
// append, write and delete; equal keys come in record-number order.
#pragma once
#include <string>

#include "fox/FoxLocate.h"

class CFoxIndex;
namespace fox {
class CTableCore;
}

class CFoxTag : public CFoxLocate {
public:
    CFoxTag(CFoxIndex* index, const char* name);
    ~CFoxTag() override;
    CFoxTag(const CFoxTag&) = delete;
    CFoxTag& operator=(const CFoxTag&) = delete;

    CFoxTable* GetTable() override;
    const std::string& Name() const { return m_name; }
    // Whether the open table's index has this tag.
    bool Exists();

    // Builds (or rebuilds) the tag from every record: key expression, optional
    // FOR condition, direction and, for a text key, a key length (0 = the length
    // of the key's value). The table must be open exclusively (UM_EXCL); the
    // index file is created when the table has none.
    bool Index(const std::string& keyExpr, const std::string& forExpr = std::string(), bool descending = false,
               int keyLength = 0);

    std::string KeyExpr();
    std::string ForExpr();

protected:
    int OrderSlot() override { return m_slot >= 0 ? m_slot : -2; }
    std::string OrderName() const override { return m_name; }

private:
    friend class CFoxTable;
    friend class fox::CTableCore;
    CFoxTable* m_table;  // taken from the index when the tag is made
    std::string m_name;
    int m_slot = -1;  // the tag's place in the open table's tag list, -1 none
};
