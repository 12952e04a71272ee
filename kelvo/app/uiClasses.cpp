/*
 * Maps the element names of layouts to creator functions and makes objects through them. The
 * program installs a uiClassTable, its functions add rows to the list, and uiCreateObject()
 * searches that list. A table has to be installed before the register functions run, as without
 * one they add nothing.
 */
#include "kelvo/app/uiClasses.h"

#include "kelvo/app/internal/fileExists.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiUpdate.h"

namespace {

uiClassTable& installedTable()
{
    // Made on first use, so it is ready even for code that runs before the program's entry
    // function.
    static uiClassTable table;
    return table;
}

} // namespace

vcore::alist<uiClass>& uiClasses()
{
    // Never destroyed: rows are looked up until the very end of the process.
    static auto* list = new vcore::alist<uiClass>(32, false);
    return *list;
}

bool uiAddClass(const char16_t* name, uiCreator creator)
{
    auto* row = new uiClass{vcore::str(name), creator};
    if (!uiClasses().add(row)) {
        // A list that could not grow has not taken the row, so it is freed here.
        delete row;
        return false;
    }
    return true;
}

bool uiAddClassByFile(const char16_t* name, const char16_t* fileName, uiCreator whenPresent,
                      uiCreator whenAbsent)
{
    return uiAddClass(name, kelvo::app::fileExists(fileName) ? whenPresent : whenAbsent);
}

void uiSetClassTable(const uiClassTable& table)
{
    installedTable() = table;
}

void uiRegisterStartupClasses()
{
    if (installedTable().startupRows)
        installedTable().startupRows();
}

void uiRegisterClasses()
{
    if (installedTable().rows)
        installedTable().rows();
}

uiClass* uiFindClass(const char16_t* name)
{
    vcore::alist<uiClass>& list = uiClasses();
    for (uint32_t i = 0; i < list.count(); ++i) {
        uiClass* row = list[i];
        // A null name is looked up as the empty text.
        if (row && row->name.compareI(name ? name : u"") == 0)
            return row;
    }
    return nullptr;
}

uiObject* uiCreateObject(const char16_t* name, uiObject* parent, const char16_t* attributes)
{
    uiClass* row = uiFindClass(name);
    if (!row || !row->creator)
        return nullptr;
    uiObject* object = row->creator(parent, attributes);
    if (!object)
        return nullptr;
    // A command offered while the object was made saw only its base classes' part of it.
    xmlNode::shapeChanged();
    // The tag is set only after the creator has returned, so a constructor cannot read it yet. It
    // comes before the update and the notification, so both see an object that has its name, and
    // "created" is sent only once "resized" has been handled.
    object->tag = name;
    object->update(uiUpdate(u"resized"));
    object->notify(u"created", object);
    return object;
}
