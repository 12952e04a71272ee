#pragma once

// The scoring client's layout and message classes, for headers that pass them by pointer.

class xmlNode;
class xmlParser;
class uiObject;
class uiCmd;
class uiUpdate;
class ZAVMessage;
