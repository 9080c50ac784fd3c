// The table calls of the programs; each opens the table on first use and reports
// its own failure once.
#include "fox/FoxTable.h"

#include <algorithm>

#include "fox/FoxField.h"
#include "fox/FoxIndex.h"
#include "fox/FoxTag.h"
#include "fox/TableCore.h"

CFoxTable::CFoxTable(const char* name, unsigned mode, const char* stru)
    : m_name(name ? name : ""), m_mode(mode), m_stru(stru ? stru : ""), m_core(new fox::CTableCore(*this)) {}

CFoxTable::~CFoxTable() {
    // The core closes first, and then the fields still registered lose their table pointer.
    m_core->Close();
    // Members that outlive the table (they never do in a table class) must not point back.
    for (CFoxField* f : m_fields) f->m_table = nullptr;
}

bool CFoxTable::EnsureOpen(const char* operation) {
    // An open table is left as it is. Otherwise the table is opened with an empty path and the
    // declared mode, and a failure is reported under the caller's operation name.
    if (m_core->IsOpen()) return true;
    m_core->ClearFailure();
    // The failure is cleared first so that Report shows only this open's failure.
    if (m_core->Open(std::string(), m_mode)) return true;
    return m_core->Report(operation);
}

bool CFoxTable::Open() { return Open(std::string(), m_mode); }
bool CFoxTable::Open(const std::string& path) { return Open(path, m_mode); }

// An explicit open does not go through EnsureOpen; its failure is reported as "Open".
bool CFoxTable::Open(const std::string& path, unsigned mode) {
    m_core->ClearFailure();
    if (m_core->Open(path, mode)) return true;
    return m_core->Report("Open");
}

void CFoxTable::Close() { m_core->Close(); }

bool CFoxTable::IsOpen() const { return m_core->IsOpen(); }

bool CFoxTable::Create(const std::string& path, unsigned mode) {
    m_core->ClearFailure();
    if (m_core->Create(path, mode, m_stru)) return true;
    return m_core->Report("Create");
}

// RecNo never opens the table and gives 0 while it is closed.
long CFoxTable::RecNo() { return m_core->IsOpen() ? m_core->CurrentRecNo() : 0; }

long CFoxTable::RecCount() {
    if (!EnsureOpen("RecCount")) return 0;
    long n = 0;
    // When the count fails, the failure is reported and 0 is returned.
    if (!m_core->RecCount(n)) m_core->Report("RecCount");
    return n;
}

bool CFoxTable::Deleted() {
    if (!EnsureOpen("Deleted")) return false;
    bool d = false;
    if (!m_core->IsDeleted(d)) m_core->Report("Deleted");
    return d;
}

bool CFoxTable::Edit(int wait) {
    if (!EnsureOpen("Edit")) return false;
    return m_core->Edit(wait) ? true : m_core->Report("Edit");
}

bool CFoxTable::Write() {
    if (!EnsureOpen("Write")) return false;
    return m_core->Write() ? true : m_core->Report("Write");
}

// `count` is ignored, so each call blanks one record.
bool CFoxTable::Blank(int /*count*/) {
    if (!EnsureOpen("Blank")) return false;
    return m_core->Blank() ? true : m_core->Report("Blank");
}

bool CFoxTable::Append() {
    if (!EnsureOpen("Append")) return false;
    return m_core->Append() ? true : m_core->Report("Append");
}

bool CFoxTable::Delete(int on) {
    if (!EnsureOpen("Delete")) return false;
    return m_core->Delete(on != 0) ? true : m_core->Report("Delete");
}

// Cancel, GetFilter, Path, Alias and Mode go straight to the core without opening the table.
void CFoxTable::Cancel() { m_core->Cancel(); }

bool CFoxTable::SetFilter(const std::string& expr) {
    if (!EnsureOpen("SetFilter")) return false;
    return m_core->SetFilter(expr) ? true : m_core->Report("SetFilter");
}

std::string CFoxTable::GetFilter() const { return m_core->Filter(); }

bool CFoxTable::Zap() {
    if (!EnsureOpen("Zap")) return false;
    return m_core->Zap() ? true : m_core->Report("Zap");
}

bool CFoxTable::Pack() {
    if (!EnsureOpen("Pack")) return false;
    return m_core->Pack() ? true : m_core->Report("Pack");
}

bool CFoxTable::Flush() {
    // A closed table has nothing written to it, so Flush counts that as success.
    if (!m_core->IsOpen()) return true;
    m_core->ClearFailure();
    return m_core->Flush() || m_core->Report("Flush");
}

int CFoxTable::RepairIndex() {
    if (!EnsureOpen("RepairIndex")) return -1;
    int mended = 0;
    // The comma expression reports the failure and then yields -1.
    return m_core->RepairIndex(mended) ? mended : (m_core->Report("RepairIndex"), -1);
}

int CFoxTable::FieldCount() {
    if (!EnsureOpen("FieldCount")) return 0;
    return m_core->FieldCount();
}

int CFoxTable::FieldNo(const std::string& name) {
    if (!EnsureOpen("FieldNo")) return 0;
    return m_core->FieldNo(name);
}

std::string CFoxTable::Path() const { return m_core->Path(); }
std::string CFoxTable::Alias() const { return m_core->Alias(); }
unsigned CFoxTable::Mode() const { return m_core->Mode(); }

// ------------------------------------------------------------------ CFoxIndex

bool CFoxIndex::IsOpen() const {
    // Does not open the table; it is true only when the open table's core has a tag in slot 0.
    if (!m_table || !m_table->IsOpen()) return false;
    return m_table->Core()->Tag(0) != nullptr;
}
