// CFoxIndex: the production (structural) compound index of a table, the ".cdx"
// of the same name. It opens and closes with its table; its CFoxTag members
// name the tags. The index exists once the table has it or a tag is built.
#pragma once

class CFoxTable;

class CFoxIndex {
public:
    explicit CFoxIndex(CFoxTable* table) : m_table(table) {}
    CFoxTable* GetTable() const { return m_table; }
    // Whether the table is open with its index.
    bool IsOpen() const;

private:
    CFoxTable* m_table;
};
