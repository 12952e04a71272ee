// The main window's start-up and the tree it builds from the layout.

#include "kelvo/app/ZAVFront.h"

#include "kelvo/app/internal/windowHandles.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiMainThread.h"
#include "kelvo/app/uiObjList.h"
#include "kelvo/app/uiObjProps.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/app/uiWidget.h"
#include "platform/sys/threads.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace {

// Objects that outlive their parents (the links, the message log) end with the process: they
// are kept here, never destroyed, once their tree is gone.
std::vector<xmlNode*>& survivors()
{
    static auto* kept = new std::vector<xmlNode*>;
    return *kept;
}

void keepSurvivors(xmlNode* node)
{
    for (uint32_t i = 0; i < node->children.count(); ++i) {
        xmlNode* child = node->children[i];
        if (!child)
            continue;
        if (child->noAutoDelete())
            survivors().push_back(child);
        else
            keepSurvivors(child);
    }
}

} // namespace

ZAVFront::ZAVFront(const char16_t* layoutFile)
{
    _handle = winId();
    // Commands posted while the tree is built wait in the window's queue for the loop.
    uiSetMainWindow(_handle);
    uiRegisterClasses();
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    setCaption("Kelvo");
    setEraseColor(0);
    _windowFont.create(u"Arial", 16, 75, 0, 100, 0);
    SendMessageW(_handle, WM_SETFONT, reinterpret_cast<WPARAM>(_windowFont.get()), TRUE);

    load(layoutFile);

    if (_rootObject) {
        setEraseMode(0);
        const RECT r = placement(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // The root fills the client area even when the window kept its size.
        const vwin::vRect client = clientRect();
        resizeEvent(client.width(), client.height());
        if (_rootObject->attrInt(u"editor") != 0)
            openInspector();
        _rootObject->update(uiUpdate(u"completed"));
    }
    // A layout that made nothing shows nothing: the program says why and ends instead of showing
    // an empty window.
    if (!_rootObject)
        return;
    const bool fullscreen = _rootObject->attrInt(u"fullscreen") != 0;
    ShowWindowAsync(_handle, fullscreen ? SW_MAXIMIZE : SW_SHOW);
}

ZAVFront::~ZAVFront()
{
    // The window goes while this object is whole, so its destroyEvent deletes the tree.
    destroy();
    deleteTree();
    if (uiMainWindow() == _handle)
        uiSetMainWindow(nullptr);
}

RECT ZAVFront::placement(int sw, int sh)
{
    const int width = sw <= 800 ? 800 : sw <= 1024 ? 1024 : 1280;
    const int height = sh <= 600 ? 600 : 751;
    const int left = width < sw ? 10 : 0;
    const int top = 30;
    return RECT{left, top, left + width, top + height};
}

xmlNode* ZAVFront::startElement(xmlNode* parentNode, const vcore::str& name)
{
    const bool isRoot = !parentNode && !root;
    // The root's window lives in the main window.
    vcore::str attributes;
    if (isRoot)
        attributes.sprintf(u"parentHWND=\"%d\" ", kelvo::app::handleValue(_handle));
    auto* parentObject = dynamic_cast<uiObject*>(parentNode);
    xmlNode* node = uiCreateObject(name.getWCStr(), parentObject, attributes.getWCStr());
    if (node && parentNode && !parentObject) {
        // An object inside an element without a class still belongs to the tree, so it is
        // deleted with it and the elements after it are read.
        node->parent = parentNode;
        parentNode->children.add(node);
    }
    if (!node)
        node = new xmlNode(parentNode, name.getWCStr());
    if (isRoot) {
        root = node;
        _rootObject = dynamic_cast<uiObject*>(node);
        _rootWidget = dynamic_cast<uiWidget*>(node);
    } else if (!parentNode) {
        _strays.push_back(node);
    }
    return node;
}

xmlNode* ZAVFront::endElement(xmlNode* node)
{
    if (!node)
        return nullptr;
    if (auto* object = dynamic_cast<uiObject*>(node))
        object->update(uiUpdate(u"builded"));
    return node->parent;
}

void ZAVFront::openInspector()
{
    _objectList = new uiObjList;
    _objectList->connect(u"clicked", this, this, &ZAVFront::onObjectClicked);
    _objectList->setGeometry(0, 0, 200, 300);
    _propertyList = new uiObjProps;
    _propertyList->connect(u"edited", this, this, &ZAVFront::onPropertyEdited);
    _propertyList->setGeometry(0, 300, 200, 300);
    _objectList->addObject(_rootObject, nullptr);
}

void ZAVFront::closeInspector()
{
    // Their rows point into the tree: they must not outlive it.
    delete _objectList;
    _objectList = nullptr;
    delete _propertyList;
    _propertyList = nullptr;
}

void ZAVFront::onObjectClicked(vwin::vListViewItem* row, int, int)
{
    auto* item = dynamic_cast<uiObjItem*>(row);
    uiObject* object = item ? item->object : nullptr;
    if (_rootObject && object && vcore::str(object->className()).compareI(u"uiPanel") == 0) {
        uiCmd panel(u"panel", object->attrText(u"name"), u"", u"", u"");
        _rootObject->command(&panel);
    }
    if (_propertyList)
        _propertyList->showObject(object);
}

void ZAVFront::onPropertyEdited(vwin::vListViewItem*)
{
    if (_propertyList && _propertyList->object())
        _propertyList->object()->update(uiUpdate(u"resized"));
    invalidate();
}

void ZAVFront::deleteTree()
{
    closeInspector();
    std::vector<xmlNode*> tops;
    if (root)
        tops.push_back(root);
    tops.insert(tops.end(), _strays.begin(), _strays.end());
    root = nullptr;
    _rootObject = nullptr;
    _rootWidget = nullptr;
    _strays.clear();
    for (xmlNode* top : tops) {
        keepSurvivors(top);
        delete top;
    }
}
