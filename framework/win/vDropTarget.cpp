/*
 * Turns OLE's drag calls into calls on a widget. DragEnter makes the event, DragOver updates it,
 * and DragLeave and Drop deliver it a last time and delete it. The widget is looked up anew before
 * each delivery, because it may have gone during the drag.
 */
#include "framework/win/vDropTarget.h"

#include "framework/win/vDropEvent.h"
#include "framework/win/vWidget.h"

#include <new>

namespace vwin {

vDropTarget::vDropTarget(vWidget* w) : _widget(w)
{
    HWND h = w ? w->winId() : nullptr;
    if (!h)
        return;
    _window = h;
    OleInitialize(nullptr);
    // Successful registration takes a reference, raising the count from 0 to 1; OLE must be
    // initialised on the thread first.
    _registered = RegisterDragDrop(h, this) == S_OK;
}

// References and registration are not copied: the new object starts with a count of 0 and
// unregistered.
vDropTarget::vDropTarget(const vDropTarget& other)
    : _widget(other._widget), _window(other._window), _event(other._event ? new (std::nothrow) vDropEvent(*other._event) : nullptr)
{
}

vDropTarget& vDropTarget::operator=(const vDropTarget& other)
{
    if (this != &other) {
        discardEvent();
        _widget = other._widget;
        _window = other._window;
        _event = other._event ? new (std::nothrow) vDropEvent(*other._event) : nullptr;
    }
    return *this;
}

vDropTarget::~vDropTarget()
{
    discardEvent();
}

vWidget* vDropTarget::widget() const
{
    // `_widget` is only compared here, not dereferenced, since it may point to a widget already
    // gone.
    return _widget && vWidget::widgetOf(_window) == _widget ? _widget : nullptr;
}

void vDropTarget::discardEvent()
{
    delete _event;
    _event = nullptr;
}

HRESULT vDropTarget::QueryInterface(REFIID, void** object)
{
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}

ULONG vDropTarget::AddRef()
{
    return ++_refs;
}

ULONG vDropTarget::Release()
{
    // Kept in a local because `_refs` no longer exists after the delete.
    const ULONG left = --_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT vDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect)
{
    discardEvent();
    _event = new (std::nothrow) vDropEvent(data, effect ? *effect : DROPEFFECT_NONE);
    if (!_event)
        return S_OK;
    _event->setState(keyState);
    _event->setPoint(point);
    if (vWidget* w = widget())
        w->dragEnterEvent(*_event);
    // The event is tested again because a nested drag call during the widget's handler could have
    // discarded it.
    if (effect && _event)
        *effect = _event->effect();
    return S_OK;
}

HRESULT vDropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect)
{
    if (!_event)
        return S_OK;
    // The widget's last choice stands until it changes it.
    _event->setState(keyState);
    _event->setPoint(point);
    if (vWidget* w = widget())
        w->dragOverEvent(*_event);
    if (effect && _event)
        *effect = _event->effect();
    return S_OK;
}

HRESULT vDropTarget::DragLeave()
{
    vWidget* w = widget();
    if (_event && w)
        w->dragLeaveEvent(*_event);
    // Runs even when the widget has gone, so the reference to the dragged data is not kept.
    discardEvent();
    return S_OK;
}

HRESULT vDropTarget::Drop(IDataObject*, DWORD keyState, POINTL point, DWORD* effect)
{
    if (_event) {
        // The event keeps the data object it entered with.
        _event->setState(keyState);
        _event->setPoint(point);
        if (vWidget* w = widget())
            w->dropEvent(*_event);
        if (effect && _event)
            *effect = _event->effect();
    }
    discardEvent();
    return S_OK;
}

} // namespace vwin
