// CFoxWorkplace and the engine's process-wide settings: the code page of tables
// that do not say otherwise, the folder of table names given without a folder,
// the collation of tags built from now on, and how long a lock is waited for.
// They are set at start-up, before worker threads run, and read by every table.
#pragma once
#include <string>

// The workplace: code page 6 is CP1251 (the programs' tables), 1 is CP866.
class CFoxWorkplace {
public:
    explicit CFoxWorkplace(int codePage = 6);
    int CodePage() const { return m_codePage; }

private:
    int m_codePage;
};

// Folder of table names given without a folder (program paths with "\" are accepted).
void FoxSetDefault(const std::string& folder);
std::string FoxGetDefault();
// Collation of tags built from now on: "MACHINE" (the default) or "RUSSIAN"; false for others.
bool FoxSetCollate(const std::string& name);
std::string FoxGetCollate();
// How long Edit(-1) and Append wait for a lock held elsewhere, and any write for
// the index lock (milliseconds; default 5000).
void FoxSetLockTimeout(int ms);
int FoxGetLockTimeout();
