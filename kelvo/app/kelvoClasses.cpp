/*
 * Binds class names to functions that construct the objects. kelvoUseClassTable() hands over two
 * functions that add the rows: startupRows() for the few added at start-up and rows() for the
 * others. The first row added under a name is the one found, so the order of the rows matters. A
 * name need not be that of the C++ class behind it.
 */
#include "kelvo/app/kelvoClasses.h"

#include "kelvo/app/KelvoLog.h"
#include "kelvo/app/ZAVCommClient.h"
#include "kelvo/app/ZAVCommMapper.h"
#include "kelvo/app/uiButton.h"
#include "kelvo/app/uiClasses.h"
#include "kelvo/app/uiCommInfo.h"
#include "kelvo/app/uiHotkey.h"
#include "kelvo/app/uiJudgesInfo.h"
#include "kelvo/app/uiPanel.h"
#include "kelvo/app/uiScoreInfo.h"
#include "kelvo/app/uiScoreTextBox.h"
#include "kelvo/app/uiText.h"
#include "kelvo/app/uiTextBox.h"
#include "kelvo/app/uiWidget.h"
#include "kelvo/replay/Oxbel.h"
#include "kelvo/replay/OxbelContent.h"
#include "kelvo/replay/OxbelCore2.h"
#include "kelvo/replay/OxbelDirect.h"
#include "kelvo/replay/uiVideoCore.h"
#include "kelvo/scoring/KelvoDeduction.h"
#include "kelvo/scoring/KelvoDeductions.h"
#include "kelvo/scoring/uiScoreBase.h"
#include "kelvo/scoring/uiScoreButton.h"
#include "kelvo/scoring/uiScoreComponent.h"
#include "kelvo/scoring/uiScoreComponentButton.h"
#include "kelvo/scoring/uiScoreDance.h"
#include "kelvo/scoring/uiScoreDeductions.h"
#include "kelvo/scoring/uiScoreElement.h"
#include "kelvo/scoring/uiScoreElement2.h"
#include "kelvo/scoring/uiScoreElements.h"

namespace {

// The creator of a class whose constructor is all it takes.
template <typename T>
uiObject* create(uiObject* parent, const char16_t* attributes)
{
    // Each instance is a plain function of the same signature, which is what a row stores. T must
    // derive from uiObject and have a constructor taking the parent and the attribute text.
    return new T(parent, attributes);
}

void startupRows()
{
    // This is the only row for KelvoLog; without it the name would be unknown, whereas uiScoreBase
    // has a second row in rows().
    uiAddClass(u"KelvoLog", create<KelvoLog>);
    uiAddClass(u"uiScoreBase", create<uiScoreBase>);
}

void rows()
{
    uiAddClass(u"uiHotkey", create<uiHotkey>);
    uiAddClass(u"uiPanel", create<uiPanel>);
    uiAddClass(u"uiButton", create<uiButton>);
    uiAddClass(u"uiText", create<uiText>);
    uiAddClass(u"uiWidget", create<uiWidget>);
    // Makes the same class as the "Oxbel" row further down, so either name gives an Oxbel.
    uiAddClass(u"uiVideo", create<Oxbel>);
    uiAddClass(u"uiScoreButton", create<uiScoreButton>);
    uiAddClass(u"uiScoreComponent", create<uiScoreComponent>);
    uiAddClass(u"uiScoreComponentButton", create<uiScoreComponentButton>);
    // This name, "uiScoreElement2" and "uiScoreElements" stand for three separate classes; a slip
    // of one letter picks another class and still compiles.
    uiAddClass(u"uiScoreElement", create<uiScoreElement>);
    uiAddClass(u"uiScoreElement2", create<uiScoreElement2>);
    uiAddClass(u"uiScoreElements", create<uiScoreElements>);
    uiAddClass(u"uiScoreInfo", create<uiScoreInfo>);
    // Never reached: the row added at start-up is found first.
    uiAddClass(u"uiScoreBase", create<uiScoreBase>);
    uiAddClass(u"uiCommInfo", create<uiCommInfo>);
    uiAddClass(u"uiTextBox", create<uiTextBox>);
    uiAddClass(u"uiScoreTextBox", create<uiScoreTextBox>);
    uiAddClass(u"uiScoreDeductions", create<uiScoreDeductions>);
    uiAddClass(u"KelvoDeduction", create<KelvoDeduction>);
    uiAddClass(u"KelvoDeductions", create<KelvoDeductions>);
    uiAddClass(u"uiScoreDance", create<uiScoreDance>);
    uiAddClass(u"ZAVCommClient", create<ZAVCommClient>);
    uiAddClass(u"ZAVCommMapper", create<ZAVCommMapper>);
    uiAddClass(u"uiJudgesInfo", create<uiJudgesInfo>);
    // Replay inside the client where the camera's settings are, else through the replay host.
    uiAddClassByFile(u"OxbelCore", u"rtsp.ini", create<OxbelDirect>, create<OxbelCore2>);
    // This name and "OxbelDirect" pick their replay class outright, whether or not rtsp.ini
    // exists, unlike "OxbelCore" above.
    uiAddClass(u"OxbelCore2", create<OxbelCore2>);
    uiAddClass(u"OxbelDirect", create<OxbelDirect>);
    // Never reached: the row before is found first.
    uiAddClass(u"OxbelDirect", create<OxbelDirect>);
    uiAddClass(u"Oxbel", create<Oxbel>);
    uiAddClass(u"OxbelContent", create<OxbelContent>);
    uiAddClass(u"uiVideoCore", create<uiVideoCore>);
}

} // namespace

void kelvoUseClassTable()
{
    // Both functions have the same type, so swapping them would compile unnoticed and change which
    // rows come first.
    uiSetClassTable(uiClassTable{startupRows, rows});
}
