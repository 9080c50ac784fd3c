// Tag members: binding by name and building a tag.
#include "fox/FoxTag.h"

#include <algorithm>

#include "fox/FoxIndex.h"
#include "fox/FoxTable.h"
#include "fox/TableCore.h"
#include "platform/CodePage.h"

CFoxTag::CFoxTag(CFoxIndex* index, const char* name)
    : m_table(index ? index->GetTable() : nullptr), m_name(name ? name : "") {
    if (CFoxTable* t = GetTable()) t->m_tags.push_back(this);
}

CFoxTag::~CFoxTag() {
    if (CFoxTable* t = GetTable()) {
        auto& v = t->m_tags;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

CFoxTable* CFoxTag::GetTable() { return m_table; }

// Opening the table binds the tag, and only then can m_slot show whether the index has it.
bool CFoxTag::Exists() {
    CFoxTable* t = GetTable();
    if (!t || !t->EnsureOpen("Tag")) return false;
    return m_slot >= 0;
}

bool CFoxTag::Index(const std::string& keyExpr, const std::string& forExpr, bool descending, int keyLength) {
    CFoxTable* t = GetTable();
    if (!t || !t->EnsureOpen("Index")) return false;
    fox::CTableCore* c = t->Core();
    c->ClearFailure();
    int slot = -1;
    // BuildTag gets the tag's name, its key expression, its FOR condition, the direction and the
    // key length, and reports the slot it used through `slot`.
    if (!c->BuildTag(m_name, keyExpr, forExpr, descending, keyLength, slot)) return c->Report("Index");
    return true;
}

std::string CFoxTag::KeyExpr() {
    CFoxTable* t = GetTable();
    if (!t || !t->EnsureOpen("Tag") || m_slot < 0) return std::string();
    const fox::TagState* s = t->Core()->Tag(m_slot);
    // The expressions are stored in the table's code page and are given as UTF-8. A tag the index
    // lacks gives "".
    return s ? cp::ToUtf8(t->Core()->Page(), s->hdr.keyExpr) : std::string();
}

std::string CFoxTag::ForExpr() {
    CFoxTable* t = GetTable();
    if (!t || !t->EnsureOpen("Tag") || m_slot < 0) return std::string();
    const fox::TagState* s = t->Core()->Tag(m_slot);
    return s ? cp::ToUtf8(t->Core()->Page(), s->hdr.forExpr) : std::string();
}
