// CAbonFull: the list builder's list of all subscribers not in the list (a grid
// list control with no behaviour of its own).
#pragma once
#include "grid/BrowsCtrl.h"

class CAbonFull : public CBrowsCtrl {
public:
    using CBrowsCtrl::CBrowsCtrl;
};
