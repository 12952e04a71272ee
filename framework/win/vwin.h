#pragma once

// Everything of the framework's window half, for deliverables and tests.

#include "framework/win/app.h"
#include "framework/win/forward.h"
#include "framework/win/msimg32Lib.h"
#include "framework/win/vBrush.h"
#include "framework/win/vColor.h"
#include "framework/win/vFont.h"
#include "framework/win/vIcon.h"
#include "framework/win/vKeyEvent.h"
#include "framework/win/vLabel.h"
#include "framework/win/vMouseEvent.h"
#include "framework/win/vPainter.h"
#include "framework/win/vPen.h"
#include "framework/win/vPixmap.h"
#include "framework/win/vPoint.h"
#include "framework/win/vRect.h"
#include "framework/win/vRegion.h"
#include "framework/win/vWidget.h"
