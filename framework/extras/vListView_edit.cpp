// Editing a row's text in place with a line edit laid over the row.

#include "framework/extras/vListView.h"

#include "framework/extras/vLineEdit.h"
#include "platform/user/edit.h"
#include "platform/user/messages.h"

namespace vwin {

namespace {

// The editor is a plain child of the list.
constexpr uint32_t kEditorFlags = 0x100000;

} // namespace

void vListView::deleteEditor()
{
    // Cleared first: the editor losing the focus as it goes cancels nothing more.
    vLineEdit* editor = _editor;
    _editor = nullptr;
    _editedRow = nullptr;
    delete editor;
}

void vListView::editItem(vListViewItem* row, bool force)
{
    if (!row || (readOnly && !force))
        return;
    vcore::str text;
    {
        Hold lock(*this);
        if (positionOf(row) < 0)
            return;
        text = row->text();
    }
    startEdit(row, text);
}

void vListView::startEdit(vListViewItem* row, const char16_t* text)
{
    if (!row)
        return;
    _editedRow = row;
    if (!_editor) {
        _editor = new vLineEdit(this, text, kEditorFlags);
        _editor->connect(u"lostFocus", this, this, &vListView::cancelEdit);
        _editor->connect(u"escapePressed", this, this, &vListView::cancelEdit);
        _editor->connect(u"returnPressed", this, this, &vListView::finishEdit);
    } else {
        _editor->setCaption(text);
    }
    _editor->setGeometry(origin.x, origin.y + row->top(), contentsWidth(), row->height());
    _editor->show();
    if (HWND h = _editor->winId())
        SendMessageW(h, EM_SETSEL, 0, -1);
    _editor->setFocus();
}

void vListView::cancelEdit()
{
    _editedRow = nullptr;
    if (!_editor || _closingEditor || !_editor->isVisible())
        return;
    _closingEditor = true;
    const bool focused = _editor->hasFocus();
    _editor->hide();
    // The keys come back to the list, not to a hidden field.
    if (focused)
        setFocus();
    _closingEditor = false;
}

void vListView::finishEdit()
{
    if (_editor && _editedRow) {
        vListViewItem* row = _editedRow;
        const vcore::str text = _editor->caption();
        row->setText(text);
        emitSignal(u"edited", row);
    }
    cancelEdit();
}

} // namespace vwin
