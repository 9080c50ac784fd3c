// CFoxField: a member of a table class bound to a field by name. The binding
// happens whenever the table opens, so the width and type come from the file
// (a class may declare a field wider than the file has it). A class may bind
// fewer fields than the file has; a declared field that the file lacks stays
// unbound: it reads as empty and takes no value.
#pragma once
#include <string>

#include "fox/FoxRecord.h"

namespace fox {
class CTableCore;
}

class CFoxField : public CFoxRecord {
public:
    CFoxField(CFoxTable* table, const char* name);
    ~CFoxField();
    CFoxField(const CFoxField&) = delete;
    using CFoxRecord::operator=;
    // Copies the other field's value (not the binding).
    CFoxField& operator=(const CFoxField& other) {
        CFoxRecord::operator=(other);
        return *this;
    }

    const std::string& DeclaredName() const { return m_name; }

private:
    friend class CFoxTable;
    friend class fox::CTableCore;
    void Bind(int fieldNo) { m_field = fieldNo; }
    std::string m_name;
};
