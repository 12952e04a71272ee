#pragma once

#include "framework/core/str.h"
#include "kelvo/app/forward.h"
#include "kelvo/app/uiWidget.h"
#include "kelvo/scoring/ZAVCompetition.h"

#include <initializer_list>
#include <optional>

// The screen controller: the root of every scoring layout. It holds the competition, knows what
// the station is (judge, referee, exam or expert), turns the official's input into judging
// messages, reacts to the messages the links receive, relays them on the expert station, chooses
// the panels, and drives the one-second and one-minute ticks every object below it sees.
//
// Everything runs on the main thread; commands offered elsewhere are posted there first.
//
// Layout attributes: "type" (judge3, expert, ...; rewritten with every role), "font",
// "fontweight", "fontwidth", "fontquality", and those of uiWidget.
//
// Files: uiScoreBase.cpp (life, ticks, title, helpers), uiScoreBase_receive.cpp (the receive
// handler and the relay), uiScoreBase_commands.cpp and uiScoreBase_entry.cpp (the dispatcher),
// uiScoreBase_elements.cpp (the element operations), uiScoreBase_panels.cpp (roles and panels),
// uiScoreBase_log.cpp (the command log and its clean-up).
class uiScoreBase : public uiWidget {
public:
    uiScoreBase(uiObject* parent, const char16_t* attributes);
    ~uiScoreBase() override;

    // The dispatcher: logs the command, acts on it and, unless it stops here, passes it on to
    // the widget and the objects below.
    bool command(uiCmd* cmd) override;
    // Any: the dispatcher writes every command it is given to the command log.
    const uiCmdList* commandsTaken() const override { return nullptr; }
    using uiWidget::update;
    // The base first; "builded" starts the controller, "closing" closes the command log.
    void update(const uiUpdate& u) override;
    const char16_t* className() const override { return u"uiScoreBase"; }
    bool isA(const char16_t* name) const override;
    // The main window deletes the controller itself, never its parent.
    bool noAutoDelete() override { return true; }
    // 1 gives "anim", 2 "status".
    void timerEvent(char id) override;

    // One judging message from a link of `senderType` (as its "type" says) and index.
    void receive(const char16_t* senderType, int index, const ZAVMessage& message);

    // The current element code holds a lift.
    bool isLift() const;

    // The window title; also told to the tree as "zav_header".
    void updateTitle();

    // The element operations on the current element. Each answers whether it acted.
    bool toggleRotationMark(int kind, bool switchable);
    bool setFallMark(int count);
    bool addFall();
    bool clearFall();
    bool toggleLessPde();
    bool toggleHoldDuringPst();
    bool toggleQuarterMark();
    bool toggleBonusMark();
    bool toggleWrongEdgeMark();
    bool toggleEdgeAttentionMark();
    bool setSystemDowngrade(bool set);
    bool downgradeByReferee();
    bool applyVMark(int kind);
    bool applyBMark(int kind);
    bool applyElementKey(const char16_t* key, const char16_t* second, bool searchAll);
    void nextElement();

    // Roles and panels.
    void setRole(const char16_t* type, const char16_t* kind, const char16_t* service);
    void showMainPanel();
    void showPanelGroup(const char16_t* family);
    void enterReview();

    // The command log "Kelvo.logx", one per process.
    static void openLog();
    static void closeLog();
    static void logCommand(const uiCmd& cmd);
    static void logText(const vcore::str& text);
    static bool logOpen();
    // Asks first; then removes the logs and recordings of the working directory and starts
    // the command log again.
    void cleanLogs();

    vcore::str chargeText;
    vcore::str operatorName;
    ZAVCompetition competition;
    bool editMode = false;
    bool panelLocked = false;
    bool keepPanelGroup = false;

private:
    // Makes `cmd` the command of that name and arguments (a null argument is empty).
    static void make(uiCmd& cmd, const char16_t* name, std::initializer_list<const char16_t*> args);
    static void make(uiCmd& cmd, const uiCmdName& name, std::initializer_list<const char16_t*> args);
    // To the dispatcher itself.
    bool give(const char16_t* name, std::initializer_list<const char16_t*> args);
    // To the objects below, past the dispatcher.
    bool offer(const char16_t* name, std::initializer_list<const char16_t*> args);
    // "zav_message_send" [target, "", text] to the dispatcher; with `loopBack` a fourth "1".
    void sendTo(const char16_t* target, const vcore::str& text, bool loopBack = false);
    // "V1" to calc unless the panel is locked.
    void verify();
    bool expertStation() const;
    bool judgeStation() const;
    // A judge's station that also holds the referee's seat (judge 13).
    bool judgeAlsoReferee() const { return competition.judgeAlsoReferee(); }
    // Activates the uiPanel of that name below the controller, if there is one.
    void activateNamed(const char16_t* name);
    // Asks the warning question with the tree's focus taken away meanwhile; true for "Yes".
    bool askFocused(const char16_t* text);
    // Saves the competition's backup. One its reader would refuse is not written and the old
    // file stays; the line that says so on standard error goes to the message log too.
    void keepBackup();

    void start();
    void setClock(const ZAVMessage& message);
    void answerInitialRequest(const char16_t* senderType);
    void relay(const ZAVMessage& message, bool fromCalc);
    void marks(const ZAVMessage& message);
    void deductions(const ZAVMessage& message);
    void participantChange(const ZAVMessage& message);
    void category(const ZAVMessage& message);

    // The dispatcher's tables; a value means the command stops with it.
    std::optional<bool> stationCommand(uiCmd& cmd, bool& orResult);
    std::optional<bool> entryCommand(uiCmd& cmd);
    void init(uiCmd& cmd);
    bool closeCommand();
    bool elementMark(uiCmd& cmd);

    // The guard of the element operations.
    bool guarded() const;
    // "I" (when `info` is given) and "E" with the loop-back, then "zav_current_element".
    void report(const vcore::str* info);
};
