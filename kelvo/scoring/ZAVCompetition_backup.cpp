#include "kelvo/scoring/ZAVCompetition.h"

#include "framework/core/iniFile.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/scoring/internal/integers.h"

using vcore::iniFile;
using vcore::str;

namespace {

const char16_t* const backupFile = u"Kelvo_Backup.ini";

// The highest numbers read back: judges, participants and deduction records.
constexpr int judgesRead = 20;
constexpr int participantsRead = 199;
constexpr int deductionsRead = 39;

str key(const char16_t* format, int n)
{
    str k;
    k.sprintf(format, n);
    return k;
}

str number(int n)
{
    str text;
    text.sprintf(u"%d", n);
    return text;
}

// A setting as a number goes through the evaluator like every setting; the real is then held at
// the ends of the integer range, so a huge or broken value cannot wrap.
int32_t numberOf(const iniFile& ini, const char16_t* k)
{
    return kelvo::internal::toInt32(ini.get(k).getF());
}

void setText(const iniFile& ini, const char16_t* k, str& field)
{
    if (ini.defined(k))
        field = ini.getS(k);
}

void tell(uiObject& controller, const char16_t* word, const char16_t* a, const char16_t* b = nullptr,
          const char16_t* c = nullptr)
{
    uiCmd cmd(u"info", word, a, b, c);
    controller.command(&cmd);
}

void tellNumbered(uiObject& controller, const char16_t* word, int n, const char16_t* value)
{
    tell(controller, word, number(n), value);
}

} // namespace

bool ZAVCompetition::saveBackup(std::string* said)
{
    iniFile ini;
    ini.set(u"type", stationType.getWCStr());
    ini.set(u"referee", isReferee ? u"1" : u"0");
    ini.set(u"exam", isExam ? u"1" : u"0");
    ini.set(u"index", number(judgeIndex).getWCStr());
    ini.set(u"charge", charge.getWCStr());
    str code;
    // The code letters are 8-bit characters: a byte above 0x7F is the character of its value.
    code.sprintf(u"%c%c", static_cast<unsigned char>(disciplineCode),
                 static_cast<unsigned char>(segmentCode));
    ini.set(u"code", code.getWCStr());
    ini.set(u"competition", categoryName.getWCStr());
    ini.set(u"category", disciplineName.getWCStr());
    ini.set(u"segment", segmentTypeName.getWCStr());
    ini.set(u"segmentName", segmentName.getWCStr());
    ini.set(u"dance", danceName.getWCStr());
    ini.set(u"danceElem", danceCode.getWCStr());
    ini.set(u"danceDef", danceDefinition.getWCStr());
    for (uint32_t i = 0; i < judgeNames.count(); ++i)
        ini.set(key(u"J%02d", static_cast<int>(i) + 1), judgeNames[i] ? judgeNames[i]->getWCStr() : u"");
    for (uint32_t i = 0; i < participantNames.count(); ++i)
        ini.set(key(u"P%02d", static_cast<int>(i) + 1),
                participantNames[i] ? participantNames[i]->getWCStr() : u"");
    for (uint32_t i = 0; i < participantNations.count(); ++i)
        ini.set(key(u"NAT%02d", static_cast<int>(i) + 1),
                participantNations[i] ? participantNations[i]->getWCStr() : u"");
    // Written for the record only: after a restart the next "PC" tells the current participant.
    ini.set(u"PC", number(currentParticipant).getWCStr());
    // Numbered by position in the list, not by deduction number.
    for (uint32_t i = 0; i < deductions.count(); ++i)
        ini.set(key(u"K%02d", static_cast<int>(i) + 1), deductions[i]->value.getWCStr());
    for (uint32_t i = 0; i < deductions.count(); ++i)
        ini.set(key(u"Ki%02d", static_cast<int>(i) + 1), number(deductions[i]->number).getWCStr());
    // Element n is stored under n + 1; the keys numbered 01 hold the empty entry 0.
    for (uint32_t i = 0; i < elements.count(); ++i)
        ini.set(key(u"E%02d", static_cast<int>(i) + 1), elements[i]->code.getWCStr());
    for (uint32_t i = 0; i < elements.count(); ++i)
        ini.set(key(u"I%02d", static_cast<int>(i) + 1), elements[i]->info.getWCStr());
    // The settings file's save writes a new file, syncs it and only then replaces the old one,
    // quotes the values that would not read back the same (blanks at the ends, a leading quote),
    // and writes nothing its load would refuse (a name longer than a line of the file takes).
    return ini.save(backupFile, said);
}

bool ZAVCompetition::loadBackup(uiObject& controller, bool full)
{
    iniFile ini;
    if (!ini.load(backupFile))
        return false;

    setText(ini, u"type", stationType);
    isReferee = ini.defined(u"referee") && numberOf(ini, u"referee") != 0;
    isExam = ini.defined(u"exam") && numberOf(ini, u"exam") != 0;
    if (ini.defined(u"index"))
        judgeIndex = numberOf(ini, u"index");
    setText(ini, u"charge", charge);
    if (ini.defined(u"code")) {
        // The letters are taken from the 8-bit form of the text; a missing one reads as 0.
        str code(ini.getS(u"code"));
        const char* bytes = code.getStr();
        disciplineCode = bytes ? bytes[0] : '\0';
        segmentCode = bytes && bytes[0] ? bytes[1] : '\0';
    }
    setText(ini, u"competition", categoryName);
    setText(ini, u"category", disciplineName);
    setText(ini, u"segment", segmentTypeName);
    setText(ini, u"segmentName", segmentName);
    setText(ini, u"dance", danceName);
    setText(ini, u"danceElem", danceCode);
    setText(ini, u"danceDef", danceDefinition);

    tell(controller, u"zav_category", disciplineName, categoryName);
    tell(controller, u"zav_segment", segmentName);
    tell(controller, u"zav_dance", danceCode, danceDefinition, danceName);

    for (int n = 1; n <= judgesRead; ++n) {
        const str k = key(u"J%02d", n);
        if (ini.defined(k))
            setJudgeName(n, ini.getS(k));
    }
    for (int n = 1; n <= participantsRead; ++n) {
        const str k = key(u"P%02d", n);
        if (ini.defined(k))
            setParticipant(n, ini.getS(k), ini.getS(key(u"NAT%02d", n)));
    }
    if (!full)
        return true;

    for (int i = 1; i <= deductionsRead; ++i) {
        const str k = key(u"K%02d", i);
        if (!ini.defined(k))
            continue;
        const str ki = key(u"Ki%02d", i);
        setDeduction(numberOf(ini, ki), ini.getS(k));
        tell(controller, u"zav_deduction", ini.getS(ki), ini.getS(k));
    }
    for (int n = 1; n <= elementCount; ++n) {
        const str e = key(u"E%02d", n + 1);
        if (ini.defined(e)) {
            elements[n]->code = ini.getS(e);
            tellNumbered(controller, u"zav_element", n, ini.getS(e));
        }
        const str i = key(u"I%02d", n + 1);
        if (ini.defined(i)) {
            elements[n]->info = ini.getS(i);
            tellNumbered(controller, u"zav_elementinfo", n, ini.getS(i));
        }
    }
    return true;
}
