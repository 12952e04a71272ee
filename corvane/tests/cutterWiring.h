#pragma once

// The connections the main window makes between the clip list, the expert link and the clip
// list display, in the window's order, for tests and benchmarks that run them without a window.

class ClipList;
class ClipListWidget;
class ExpertConnection;

namespace corvanetest {

// The list's points go to the link; the link's points, element names and review marks come back.
void wireListToLink(ClipList& list, ExpertConnection& link);
// The list's changes reach the rows.
void wireListToDisplay(ClipList& list, ClipListWidget& display);

} // namespace corvanetest
