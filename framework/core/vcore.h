#pragma once

// Everything of the framework's non-window half, for deliverables and tests.

#include "framework/core/alist.h"
#include "framework/core/cstr.h"
#include "framework/core/nameable.h"
#include "framework/core/str.h"
#include "framework/core/strtoken.h"
#include "framework/core/strtokens.h"
#include "framework/core/var.h"
#include "framework/core/var_array.h"
#include "framework/core/varlist.h"
#include "framework/core/vars.h"
#include "framework/core/wformat.h"
#include "framework/core/wtext.h"
