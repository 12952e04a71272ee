/*
 * Constructs the event, taking the offered effect as first choice.
 */
#include "framework/win/vDropEvent.h"

namespace vwin {

vDropEvent::vDropEvent(IDataObject* data, DWORD effect) : vDropObject(data), _effect(effect)
{
}

} // namespace vwin
