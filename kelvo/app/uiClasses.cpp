#include "kelvo/app/uiClasses.h"

#include "kelvo/app/KelvoLog.h"
#include "kelvo/app/ZAVCommClient.h"
#include "kelvo/app/ZAVCommMapper.h"
#include "kelvo/app/internal/fileExists.h"
#include "kelvo/app/uiButton.h"
#include "kelvo/app/uiCommInfo.h"
#include "kelvo/app/uiHotkey.h"
#include "kelvo/app/uiJudgesInfo.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiPanel.h"
#include "kelvo/app/uiScoreTextBox.h"
#include "kelvo/app/uiText.h"
#include "kelvo/app/uiTextBox.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/app/uiWidget.h"
#include "kelvo/scoring/KelvoDeduction.h"
#include "kelvo/scoring/KelvoDeductions.h"

namespace {

// The creator of a class whose constructor is all it takes.
template <typename T>
uiObject* create(uiObject* parent, const char16_t* attributes)
{
    return new T(parent, attributes);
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

void uiRegisterStartupClasses()
{
    uiAddClass(u"KelvoLog", create<KelvoLog>);
}

void uiRegisterClasses()
{
    // Each class of the client adds its row here as it comes into being, in the order the rows
    // are looked up.
    uiAddClass(u"uiHotkey", create<uiHotkey>);
    uiAddClass(u"uiPanel", create<uiPanel>);
    uiAddClass(u"uiButton", create<uiButton>);
    uiAddClass(u"uiText", create<uiText>);
    uiAddClass(u"uiWidget", create<uiWidget>);
    uiAddClass(u"uiCommInfo", create<uiCommInfo>);
    uiAddClass(u"uiTextBox", create<uiTextBox>);
    uiAddClass(u"uiScoreTextBox", create<uiScoreTextBox>);
    uiAddClass(u"KelvoDeduction", create<KelvoDeduction>);
    uiAddClass(u"KelvoDeductions", create<KelvoDeductions>);
    uiAddClass(u"ZAVCommClient", create<ZAVCommClient>);
    uiAddClass(u"ZAVCommMapper", create<ZAVCommMapper>);
    uiAddClass(u"uiJudgesInfo", create<uiJudgesInfo>);
}

uiClass* uiFindClass(const char16_t* name)
{
    vcore::alist<uiClass>& list = uiClasses();
    for (uint32_t i = 0; i < list.count(); ++i) {
        uiClass* row = list[i];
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
    object->tag = name;
    object->update(uiUpdate(u"resized"));
    object->notify(u"created", object);
    return object;
}
