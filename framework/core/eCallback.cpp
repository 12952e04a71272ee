/*
 * Delivers an eCaller's events to its listener, whose default handler ignores them.
 */
#include "framework/core/eCallback.h"

#include "framework/core/str.h"

namespace vcore {

void eCallback::onCallback(const str&, const str&, void*) {}

void eCaller::callback(const str& source, const str& event, void* data)
{
    // One atomic load: the pointer tested is the pointer called, even if setCallback() runs
    // meanwhile.
    if (eCallback* listener = _listener)
        listener->onCallback(source, event, data ? data : this);
}

} // namespace vcore
