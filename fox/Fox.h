// The table engine's public interface in one include. Only these headers are
// meant for code outside fox/; the others are the engine's inner layers.
#pragma once
#include "fox/FoxDatabase.h"
#include "fox/FoxDefs.h"
#include "fox/FoxErrors.h"
#include "fox/FoxField.h"
#include "fox/FoxFunctions.h"
#include "fox/FoxIndex.h"
#include "fox/FoxLocate.h"
#include "fox/FoxRecord.h"
#include "fox/FoxString.h"
#include "fox/FoxTable.h"
#include "fox/FoxTag.h"
#include "fox/FoxValue.h"
#include "fox/FoxWiden.h"
#include "fox/FoxWorkplace.h"
