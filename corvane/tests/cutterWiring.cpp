/*
 * Joins a clip list to its expert link and its display with plain Qt connections, owning none of
 * the three.
 */
#include "corvane/tests/cutterWiring.h"

#include "corvane/ClipList.h"
#include "corvane/ClipListWidget.h"
#include "corvane/ExpertConnection.h"

namespace corvanetest {

// Trim points leave through the send signals and return through setTrimIn and setTrimOut. Call it
// once per pair: a second call would connect everything again, and each signal would then run its
// slot twice.
void wireListToLink(ClipList& list, ExpertConnection& link)
{
    QObject::connect(&list, &ClipList::sendTrimIn, &link, &ExpertConnection::sendTrimIn);
    QObject::connect(&list, &ClipList::sendTrimOut, &link, &ExpertConnection::sendTrimOut);
    QObject::connect(&list, &ClipList::sendTrimInOut, &link, &ExpertConnection::sendTrimInOut);
    QObject::connect(&link, &ExpertConnection::changedElementName, &list,
                     &ClipList::setElementName);
    QObject::connect(&link, &ExpertConnection::changedUnderReview, &list,
                     &ClipList::setUnderReview);
    QObject::connect(&link, &ExpertConnection::changedParticipant, &list, &ClipList::clearAll);
    QObject::connect(&link, &ExpertConnection::setTrimIn, &list, &ClipList::setTrimIn);
    QObject::connect(&link, &ExpertConnection::setTrimOut, &list, &ClipList::setTrimOut);
}

void wireListToDisplay(ClipList& list, ClipListWidget& display)
{
    // Two separate paths: `updated` leads to updateFromClipList, `clipUpdated` to updateFromClip.
    QObject::connect(&list, &ClipList::updated, &display, &ClipListWidget::updateFromClipList);
    QObject::connect(&list, &ClipList::clipUpdated, &display, &ClipListWidget::updateFromClip);
}

} // namespace corvanetest
