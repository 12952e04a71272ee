// The controller's life: its start when the layout element is complete, its ticks, the window
// title, and the small helpers the other files share.

#include "kelvo/scoring/uiScoreBase.h"

#include "framework/core/file.h"
#include "kelvo/app/lease.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiCmdNames.h"
#include "kelvo/app/uiFonts.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/scoring/internal/warningDialog.h"
#include "platform/sys/modules.h"
#include "platform/sys/osText.h"

#include <string>

namespace {

// The lift codes isLift tries one after the other; a single match is enough.
const char16_t* const kLifts[] = {u"Li",   u"ALi",  u"TLi",  u"RLi",  u"BLi", u"SLi",
                                  u"StaLi", u"SlLi", u"CuLi", u"RoLi", u"ChLi"};

// Zero counts as not given, so a font weight written as 0 becomes 80 too.
int orDefault(int value, int fallback)
{
    return value == 0 ? fallback : value;
}

} // namespace

uiScoreBase::uiScoreBase(uiObject* parent, const char16_t* attributes) : uiWidget(parent, attributes)
{
}

uiScoreBase::~uiScoreBase()
{
    // The timers end before the members are destroyed, so no tick can reach a competition that is
    // gone.
    killTimers();
}

bool uiScoreBase::isA(const char16_t* name) const
{
    return vcore::str::compareI(name ? name : u"", u"uiScoreBase") == 0 || uiWidget::isA(name);
}

void uiScoreBase::update(const uiUpdate& u)
{
    uiWidget::update(u);
    if (u.compareI(u"builded") == 0)
        start();
    else if (u.compareI(u"closing") == 0)
        closeLog();
}

void uiScoreBase::start()
{
    // The log opens first because every command given from here on passes the dispatcher, which
    // writes it there.
    openLog();
    const char16_t* face = attrText(u"font");
    if (face && *face)
        uiInitFonts(face, orDefault(attrInt(u"fontweight"), 80), orDefault(attrInt(u"fontwidth"), 80),
                    orDefault(attrInt(u"fontquality"), 90));
    // The type text is copied: setRole rewrites the attribute it came from.
    const vcore::str type(attrText(u"type") ? attrText(u"type") : u"");
    setRole(type.getWCStr(), u"zav_judge", u"");
    competition.loadBackup(*this, false);
    show(true);
    startTimer(1, 1000);
    startTimer(2, 60000);
    // Given once by hand: the minute timer would bring the first status only after 60 seconds.
    give(u"status", {});
}

void uiScoreBase::timerEvent(char id)
{
    if (id == 1)
        give(u"anim", {});
    else if (id == 2)
        give(u"status", {});
}

bool uiScoreBase::isLift() const
{
    for (const char16_t* code : kLifts)
        if (competition.currentCode.matchesAny(code))
            return true;
    return false;
}

void uiScoreBase::updateTitle()
{
    // Without a station type the title is just the program and its version. Otherwise it is built
    // from the charge, the version, the discipline name (for 't') or the segment name, and the
    // participant if there is a name: "Judge 3 (v2.1) Short Program - Current participant: 7 Anna
    // (FIN)". The version stays empty when the program's path cannot be had.
    vcore::str version;
    char16_t program[1024] = {};
    if (GetModuleFileNameW(nullptr, program, 1024) > 0)
        vcore::file::getFileVersion(vcore::str(program), version);
    vcore::str title;
    const ZAVCompetition& c = competition;
    if (!c.stationType.len()) {
        title.sprintf(u"Kelvo (v%s)", version.getWCStr());
    } else {
        vcore::str name = c.participantName(c.currentParticipant);
        name.trimStr(u" ");
        vcore::str nation = c.participantNation(c.currentParticipant);
        if (nation.len()) {
            vcore::str wrapped(u"(");
            wrapped.Append(nation);
            wrapped.Append(vcore::str(u")"));
            nation = wrapped;
        }
        const vcore::str& what = c.disciplineCode == 't' ? c.disciplineName : c.segmentName;
        if (name.len())
            title.sprintf(u"%s (v%s) %s - Current participant: %d %s %s", chargeText.getWCStr(), version.getWCStr(),
                          what.getWCStr(), c.currentParticipant, name.getWCStr(), nation.getWCStr());
        else
            title.sprintf(u"%s (v%s) %s", chargeText.getWCStr(), version.getWCStr(), what.getWCStr());
    }
    setCaption(title.getWCStr());
    give(u"info", {u"zav_header", title.getWCStr()});
}

// The commands the controller gives are leased: a relayed line makes none anew.
void uiScoreBase::make(uiCmd& cmd, const char16_t* name, std::initializer_list<const char16_t*> args)
{
    // reset comes before the arguments because a leased command may have carried others in an
    // earlier use.
    cmd.reset(name);
    for (const char16_t* a : args)
        cmd.addArg(a ? a : u"");
}

void uiScoreBase::make(uiCmd& cmd, const uiCmdName& name, std::initializer_list<const char16_t*> args)
{
    cmd.reset(name);
    for (const char16_t* a : args)
        cmd.addArg(a ? a : u"");
}

bool uiScoreBase::give(const char16_t* name, std::initializer_list<const char16_t*> args)
{
    kelvo::app::lease<uiCmd> cmd;
    make(*cmd, name, args);
    // The virtual call enters the dispatcher, so the command is logged and acted on like one from
    // outside. Handlers that use give therefore re-enter command before they return.
    return command(cmd.get());
}

bool uiScoreBase::offer(const char16_t* name, std::initializer_list<const char16_t*> args)
{
    kelvo::app::lease<uiCmd> cmd;
    make(*cmd, name, args);
    // The qualified call is not virtual: it skips the dispatcher, and with it the command log, as
    // well as uiWidget's own handling.
    return uiObject::command(cmd.get());
}

void uiScoreBase::sendTo(const char16_t* target, const vcore::str& text, bool loopBack)
{
    kelvo::app::lease<uiCmd> cmd;
    make(*cmd, uiCmds::zav_message_send, {target, u"", text.getWCStr()});
    // This becomes argument 3. For the target "calc" it makes the dispatcher handle the message
    // here even when a link has already taken it.
    if (loopBack)
        cmd->addArg(u"1");
    command(cmd.get());
}

void uiScoreBase::verify()
{
    if (!panelLocked)
        sendTo(u"calc", vcore::str(u"V1"));
}

void uiScoreBase::keepBackup()
{
    std::string said;
    // Ends here when the backup was saved, and also when saving failed without a line to pass on.
    if (competition.saveBackup(&said) || said.empty())
        return;
    // Past the dispatcher: the note is the message log's, not a command of the command log.
    const std::u16string line = platform::fromOsText(said);
    offer(u"log_note", {u"Kelvo", u"0", line.c_str()});
}

bool uiScoreBase::expertStation() const
{
    return competition.stationType.compareI(u"Expert") == 0;
}

bool uiScoreBase::judgeStation() const
{
    return competition.stationType.compareI(u"Judge") == 0;
}

void uiScoreBase::activateNamed(const char16_t* name)
{
    if (uiObject* panel = find(name, u"uiPanel"))
        activate(panel);
}

bool uiScoreBase::askFocused(const char16_t* text)
{
    // The focus is taken away before the question and given back after it whatever the answer, so
    // the second command must stay on every path out.
    offer(u"focus", {u"0"});
    const bool yes = kelvo::scoring::askWarning(winId(), vcore::str(text));
    offer(u"focus", {u"1"});
    return yes;
}
