// CFoxDatabase: a database container. The programs' tables are free tables, so
// it only remembers the folder it was given.
#pragma once
#include <string>

class CFoxDatabase {
public:
    CFoxDatabase() = default;
    explicit CFoxDatabase(const std::string& folder) : m_folder(folder) {}
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};
