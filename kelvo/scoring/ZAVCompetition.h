#pragma once

#include "framework/core/alist.h"
#include "framework/core/str.h"
#include "kelvo/app/forward.h"
#include "kelvo/scoring/ZAVElementCode.h"

#include <cstdint>
#include <string>

// One element of the performance.
struct ZAVElementEntry {
    // The code as received in "E", or on a synchronized judge station the element type's name.
    vcore::str code;
    // The info text; the controller appends and removes marks such as "<", "<<", "!", "e", "S".
    vcore::str info;
    // A review of the element was requested.
    bool review = false;
};

// One deduction as the messages last gave it. Numbers are whatever the messages carry; 10 and 25
// are the falls.
struct ZAVDeductionValue {
    int32_t number = 0;
    vcore::str value;
};

// The competition as the scoring screens know it: who this station is, the event, category,
// segment and pattern dance, the participants and judges, and the current performance with its
// 20 elements, deductions and the code of the element being entered. The screen controller holds
// it by value for the whole life of the program and uses it on the main thread only.
//
// List positions are numbers minus one: participant n, nation n and judge n sit at n - 1. The
// element list always holds 21 entries: entry n (1 to 20) is element n, entry 0 holds none.
class ZAVCompetition {
public:
    static constexpr int elementCount = 20;
    static constexpr int judgeCount = 13;

    ZAVCompetition();
    ZAVCompetition(const ZAVCompetition&) = delete;
    ZAVCompetition& operator=(const ZAVCompetition&) = delete;

    // Texts by the code tables: level, gender and discipline (codes of any case), the category's
    // own name with blanks trimmed at both ends.
    void setCategory(char level, char gender, char discipline, const char16_t* name);
    void setSegment(char code, const char16_t* name);
    // The code as received: upper and lower case are different dances. Any other code empties
    // the dance's texts.
    void setDance(char code);

    // Grows the list with empty names up to n, then sets name n (when n is 1 or more).
    void setJudgeName(int n, const char16_t* name);
    void setParticipant(int n, const char16_t* name, const char16_t* nation);
    // n below 1 means the current participant; empty outside the list.
    vcore::str participantName(int n) const;
    vcore::str participantNation(int n) const;
    // A new current participant: the performance data goes, the competition stays.
    void resetParticipant();

    // Element numbers come as text (decimal, or hexadecimal after "0x"); anything but 1 to 20 is
    // refused with false and changes nothing.
    bool setElementCode(const char16_t* n, const char16_t* code);
    // Synchronized skating: the entry's code becomes the name of the element type of the code's
    // last part.
    bool setElementTypeName(const char16_t* n, const char16_t* code);
    bool setElementInfo(const char16_t* n, const char16_t* info);
    bool setElementReview(const char16_t* n, const char16_t* value);
    // The highest element number with a code; 0 when none.
    int lastElement() const;
    // The lowest element number without a code; 0 when all 20 have one.
    int firstFreeElement() const;

    // Replaces the value of that deduction or adds it; always true.
    bool setDeduction(int number, const char16_t* value);
    // The value read as a real; 0 when the deduction was never set.
    double deductionValue(int number) const;

    // Judge 1 to 13 has marked every element that has a code.
    bool judgeComplete(int judge) const;
    // A judge's station that also holds the referee's seat (judge 13): it marks twice.
    bool judgeAlsoReferee() const { return isReferee && judgeIndex != 13; }
    // Element n (0 to 20), or a shared empty entry outside.
    const ZAVElementEntry& element(int n) const;
    // Its info text, or a shared empty text.
    const vcore::str& elementInfo(int n) const;

    // The judging message for one of the element commands or "zav_deduction", from the command's
    // name (any case) and its first argument (null when it has none). False when the command is
    // none of them, leaving `out` unchanged; a mark command that does not apply to the current
    // element is true and leaves `out` unchanged too.
    bool elementMessage(const char16_t* name, const char16_t* firstArg, vcore::str& out);
    // The same for a command as the dispatcher receives it.
    bool elementMessage(const uiCmd& cmd, vcore::str& out);

    // Writes the competition to the backup file "Kelvo_Backup.ini" in the working directory,
    // replacing it whole; false when it cannot be written (the old file then stays as it was).
    // A backup its reader would refuse is not written: one line on standard error says so, and
    // `said` (when given) receives it too.
    bool saveBackup(std::string* said = nullptr);
    // Reads the backup file back and tells `controller` what it restored through "info" commands
    // offered to it at once. With full false only the station, category, segment, dance, judge
    // and participant keys are read; with full true the deductions and elements too. Keys the
    // file lacks leave their values as they are, except referee and exam, which become false.
    // False, with nothing changed, when the file cannot be read.
    bool loadBackup(uiObject& controller, bool full);

    vcore::str stationType;
    vcore::str charge;
    int32_t judgeIndex = 0;
    bool isReferee = false;
    bool isExam = false;
    vcore::str eventName;
    vcore::str levelName;
    vcore::str genderName;
    vcore::str disciplineName;
    vcore::str segmentTypeName;
    vcore::str segmentName;
    vcore::str danceName;
    vcore::str danceCode;
    vcore::str danceDefinition;
    vcore::str categoryName;
    // Lower-cased code letters; blanks until set.
    char segmentCode = ' ';
    char disciplineCode = ' ';
    vcore::alist<vcore::str> participantNames;
    vcore::alist<vcore::str> participantNations;
    int32_t currentParticipant = 0;
    vcore::alist<vcore::str> judgeNames;
    vcore::alist<ZAVElementEntry> elements;
    // In the order the deductions were first set.
    vcore::alist<ZAVDeductionValue> deductions;
    // The element being entered: -1 until a role or a participant sets it.
    int32_t currentElement = -1;
    bool calcConnected = false;
    ZAVElementCode currentCode;
    bool reviewMode = false;
    bool participantChanged = false;
    bool blindScreen = false;
    bool recording = false;
    // [judge - 1][element - 1]: the judge has marked the element.
    bool judgeElementFlags[judgeCount][elementCount] = {};
    // The last "C", "T" and "N" texts as received, sent again to a judge station that asks.
    vcore::str lastCategoryLine;
    vcore::str lastSegmentLine;
    vcore::str lastEventLine;

private:
    // Entry n for an element number text, or null outside 1 to 20.
    ZAVElementEntry* entryFor(const char16_t* n);
    ZAVDeductionValue* deduction(int number) const;
};
