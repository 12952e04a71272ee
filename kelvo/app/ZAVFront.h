#pragma once

#include "framework/win/vFont.h"
#include "framework/win/vWidget.h"
#include "kelvo/app/forward.h"
#include "kelvo/app/xmlParser.h"

#include <vector>

class uiObjList;
class uiObjProps;
class uiWidget;

namespace vwin {
class vListViewItem;
}

// The scoring client's one top-level window, and the reader of its layout. It builds the object
// tree from the layout file, owns its root and through it the whole tree, hands the tree the
// window's close, focus, key, size and move events, and is the single receiver of the commands
// that other threads post to be run on the main thread.
//
// Closing the window offers "close" to the tree: the window closes only when no object handles
// it. Destroying the window deletes the tree and ends the message loop. Main thread only.
class ZAVFront : public vwin::vWidget, public xmlParser {
public:
    // Reads the layout file (as given, relative to the working directory), lays the tree out on a
    // window sized for the primary screen and shows it. A layout that makes no root object leaves
    // the window hidden and empty.
    explicit ZAVFront(const char16_t* layoutFile);
    ~ZAVFront() override;

    bool winEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void destroyEvent() override;
    // True when the tree left "close" unhandled.
    bool closeEvent() override;
    // After the root widget had the key, F1 and F2 size the window to 1024 x 768 and 1280 x 800.
    void keyEvent(vwin::vKeyEvent& e) override;
    void focusInEvent(HWND other) override;
    void focusOutEvent(HWND other) override;
    // The root widget's window always fills the client area.
    void resizeEvent(int w, int h) override;
    void moveEvent(int x, int y) override;
    // WM_USER + 2 and + 3: a command posted by another thread, run here on the main thread.
    bool userEvent(int n, WPARAM wParam, LPARAM lParam) override;

    // Makes the layout object for an element; an element name without a class becomes a plain
    // node that takes part in nothing.
    xmlNode* startElement(xmlNode* parent, const vcore::str& name) override;
    // The object is complete: "builded".
    xmlNode* endElement(xmlNode* node) override;

    // The window's place on a primary screen of sw x sh pixels: 800, 1024 or 1280 wide and 600
    // or 751 high, 30 pixels from the top, 10 from the left when the screen is wider.
    static RECT placement(int sw, int sh);

    // The root of the layout as a layout object (borrowed), null when the layout made none.
    uiObject* rootObject() const { return _rootObject; }
    // The same root as a window object, null when it is none.
    uiWidget* rootWidget() const { return _rootWidget; }
    // The inspector's windows, when the root's "editor" asked for them (borrowed).
    uiObjList* objectList() const { return _objectList; }
    uiObjProps* propertyList() const { return _propertyList; }

    // A row of the object tree was clicked: a panel comes to the front, and the property list
    // shows the row's object.
    void onObjectClicked(vwin::vListViewItem* row, int x, int y);
    // A property was edited: its object takes its geometry anew and everything repaints.
    void onPropertyEdited(vwin::vListViewItem* row);

private:
    // Deletes the tree; objects that outlive their parents are kept until the process ends.
    void deleteTree();
    void sendFocus(bool in);
    void openInspector();
    void closeInspector();

    // The handle the window had, for the hand-off to forget it when the window is gone.
    HWND _handle = nullptr;
    // The font child windows moved into the main window take.
    vwin::vFont _windowFont;
    uiObject* _rootObject = nullptr;
    uiWidget* _rootWidget = nullptr;
    // Owned; they go before the tree whose objects their rows show.
    uiObjList* _objectList = nullptr;
    uiObjProps* _propertyList = nullptr;
    // Further top-level elements after the root: owned, deleted with the tree.
    std::vector<xmlNode*> _strays;
};
