// RecInfo: one row of the grid's page: the record shown in it and whether the
// record carried the deleted mark when it was read (a table opened without
// skipping deleted records shows them).
#pragma once

struct RecInfo {
    long nRecNo = -1;
    bool bDeleted = false;
};
