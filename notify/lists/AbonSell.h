// CAbonSell: the list builder's list of the members of the edited list (a grid
// list control with no behaviour of its own).
#pragma once
#include "grid/BrowsCtrl.h"

class CAbonSell : public CBrowsCtrl {
public:
    using CBrowsCtrl::CBrowsCtrl;
};
