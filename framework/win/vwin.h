#pragma once

// Everything of the framework's window half, for deliverables and tests.

#include "framework/win/app.h"
#include "framework/win/msimg32Lib.h"
