// A row of the list register for a list file that is there already.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "notify/tables/FoxTblOpovesh.h"

namespace autotest {

// Adds the list `name` of the list file `dbf` with the message file `file` to the register.
inline void RegisterList(const std::string& name, const std::string& dbf, const std::string& file) {
    CFoxTblOpovesh reg;
    ASSERT_TRUE(reg.Open());
    ASSERT_TRUE(reg.Blank());
    reg.m_Spisname = name;
    reg.m_Dbfname = dbf;
    reg.m_Filename = file;
    ASSERT_TRUE(reg.Append());
}

}  // namespace autotest
