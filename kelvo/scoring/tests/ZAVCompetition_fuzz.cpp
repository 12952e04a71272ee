// The competition backup file and the element-code notation under the fuzzer. An input is a
// backup file (behind its two-byte length), read back as after a restart and saved again, then
// an element code and a script of what the keypads, the mark toggles, the messages and the
// controller do to codes. After every step a code's parts must be those of its text cut afresh.
#include "kelvo/app/uiObject.h"
#include "kelvo/scoring/ZAVCompetition.h"
#include "kelvo/scoring/ZAVElementCode.h"
#include "tests/support/fuzz/fuzzInput.h"
#include "tests/support/tempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Each byte is the character of its value, as 8-bit text reads.
vcore::str wide(const std::string& bytes)
{
    vcore::str s;
    s.setStr(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return s;
}

// Words the scripts name, so that short inputs reach the commands and the rules.
const char16_t* const kCommands[] = {
    u"zav_element_info", u"zav_element_reviewrequest", u"video_play_current", u"zav_element_wrong_edge",
    u"zav_element_wrong_edge2", u"zav_element_pattern_downgrade", u"zav_element_pattern_downgrade2",
    u"zav_deduction", u"ZAV_DEDUCTION", u"zav_other"};

// Cuts the code's text again in a new object and compares the two sets of parts. A difference
// aborts the process, which is how the fuzzer learns that this input failed.
void checkParts(const ZAVElementCode& code)
{
    // With neither text nor parts there is nothing to compare. Returning here also means a cleared
    // code need not have the same part count as a cut of the empty text.
    if (code.len() == 0 && code.parts().count() == 0)
        return; // a cleared code
    ZAVElementCode fresh;
    fresh = code.getWCStr();
    // The counts are compared first, so the loop can use one index for both lists.
    bool same = fresh.len() == code.len() && fresh.parts().count() == code.parts().count();
    for (uint32_t i = 0; same && i < code.parts().count(); ++i)
        same = vcore::str(code.parts()[i]).compare(vcore::str(fresh.parts()[i])) == 0;
    if (!same) {
        std::fprintf(stderr, "an element code's parts do not follow its text\n");
        std::abort();
    }
}

// Runs load, save, load on one competition, so the second load meets both the saved file and the
// state left by the first. The caller must do this before the script, because the file's bytes
// come first in the input.
void loadBackup(vtest::FuzzInput& in, ZAVCompetition& competition)
{
    // If the write fails, the load would not be reading this input's bytes, so the run stops
    // instead of testing something else.
    if (!vtest::writeFile("Kelvo_Backup.ini", in.sized()))
        std::abort();
    uiObject controller(nullptr, u"");
    // The flag of this first load comes from the input, while the second load is always given
    // true.
    competition.loadBackup(controller, in.byte() & 1);
    competition.saveBackup();
    uiObject again(nullptr, u"");
    competition.loadBackup(again, true);
}

// Carries out one action of the script. One byte picks the action and the case reads its own
// arguments from the same input, with texts ending at a zero byte. Both the competition and the
// separate code may change, so the caller checks both afterwards.
void step(vtest::FuzzInput& in, ZAVCompetition& competition, ZAVElementCode& code)
{
    int state = 0;
    bool flag = false;
    // The remainder runs from 0 to 23, so the default branch stands for 23 alone. A new case needs
    // a larger divisor to be reached.
    switch (in.byte() % 24) {
    case 0: {
        const vcore::str key = wide(in.until('\0'));
        const vcore::str rules = wide(in.until('\0'));
        code.applyKey(key, rules, in.byte() & 1);
        break;
    }
    case 1: {
        const uint8_t how = in.byte();
        // A single byte gives both arguments: 5 is odd, so the count is 2, and its bit 4 is set,
        // so the toggle flag is true.
        code.setUnderRotation(1 + how % 2, how & 4, &state);
        break;
    }
    case 2: code.toggleExclamation(&state); break;
    case 3: code.clearDollar(&state); break;
    case 4: code.toggleQuarter(&state); break;
    case 5: code.toggleBonus(&state); break;
    case 6: code.setVMark(in.byte() % 3); break;
    case 7: code.setBMark(in.byte() % 4); break;
    case 8: code.toggleWrongEdge(&flag); break;
    case 9: code.toggleWrongEdge2(&flag); break;
    case 10: code.removeTrailing(wide(in.until('\0'))); break;
    case 11: code.clearTransitions(); break;
    case 12: code.clear(); break;
    case 13: code = wide(in.until('\0')).getWCStr(); break;
    case 14: {
        // One text serves as the argument of three queries. Their results are dropped: the point
        // is that they survive odd text and leave the parts in step with it.
        const vcore::str name = wide(in.until('\0'));
        (void)code.matchesAny(name);
        (void)code.has(name);
        (void)code.value(name);
        (void)code.levelValue();
        (void)code.isEdgeJump();
        (void)code.isPatternDanceElement();
        (void)code.lastRealPart();
        (void)code.lastJumpPart();
        break;
    }
    case 15: {
        // A rule list as a key's rule text gives it, and the part it would write.
        ZAVElementCode rules(wide(in.until('\0')).getWCStr());
        (void)rules.value(u"KP");
        (void)rules.value(u"T");
        (void)rules.levelValue();
        ZAVElementCode modifiers(u"");
        // Reads a new text for each part until one matches. The same modifiers object then goes on
        // to composePart.
        for (uint32_t i = 0; i < code.parts().count(); ++i)
            if (ZAVElementCode::matchPart(code.parts()[i], wide(in.until('\0')), modifiers))
                break;
        vcore::str part;
        ZAVElementCode::composePart(part, wide(in.until('\0')), rules, modifiers);
        break;
    }
    case 16: {
        vcore::str text = wide(in.until('\0'));
        int number = 0;
        switch (in.byte() % 5) {
        case 0: ZAVElementCode::stripLevel(text, number); break;
        case 1: ZAVElementCode::stripSuffix(text, u"SEQ"); break;
        case 2: ZAVElementCode::stripPrefixLetter(text, u'F'); break;
        case 3: ZAVElementCode::stripLeadingCount(text, number); break;
        default: ZAVElementCode::stripTrailingMark(text, u'<'); break;
        }
        break;
    }
    case 17: {
        // What the messages do to the competition's elements.
        const vcore::str n = wide(in.until('\0'));
        const vcore::str text = wide(in.until('\0'));
        switch (in.byte() % 4) {
        case 0: competition.setElementCode(n, text); break;
        case 1: competition.setElementTypeName(n, text); break;
        case 2: competition.setElementInfo(n, text); break;
        default: competition.setElementReview(n, text); break;
        }
        break;
    }
    // Gives -1 to 21. That covers the usable numbers 1 to 20 and also -1, 0 and 21, which
    // elementMessage must cope with.
    case 18: competition.currentElement = static_cast<int32_t>(in.byte() % 23) - 1; break;
    case 19: competition.currentCode = code; break;
    case 20: {
        const char16_t* name = kCommands[in.byte() % (sizeof kCommands / sizeof *kCommands)];
        const vcore::str arg = wide(in.until('\0'));
        vcore::str out;
        // The argument is read from the input even when null is passed, so the bytes after it keep
        // their meaning.
        competition.elementMessage(name, in.byte() & 1 ? arg.getWCStr() : nullptr, out);
        // Brings the competition's code back into the script, so later keypad steps carry on from
        // what the command made of it.
        code = competition.currentCode;
        break;
    }
    case 21: competition.setDeduction(static_cast<int8_t>(in.byte()), wide(in.until('\0'))); break;
    case 22: {
        // A braced list is evaluated left to right, while the order of function arguments is left
        // open. Reading the three bytes here fixes which one is the level, the gender and the
        // discipline.
        const uint8_t codes[3] = {in.byte(), in.byte(), in.byte()};
        competition.setCategory(static_cast<char>(codes[0]), static_cast<char>(codes[1]),
                                static_cast<char>(codes[2]), wide(in.until('\0')));
        competition.setSegment(static_cast<char>(in.byte()), wide(in.until('\0')));
        competition.setDance(static_cast<char>(in.byte()));
        break;
    }
    default: {
        // The cast makes the byte signed, and a remainder keeps the sign of its left side. So -1
        // stays -1 after % 32, and negative numbers reach the setters and queries below.
        const int n = static_cast<int8_t>(in.byte());
        competition.setParticipant(n, wide(in.until('\0')), wide(in.until('\0')));
        competition.setJudgeName(n % 32, wide(in.until('\0')));
        (void)competition.participantName(n);
        (void)competition.judgeComplete(n % 16);
        (void)competition.lastElement();
        (void)competition.firstFreeElement();
        break;
    }
    }
}

} // namespace

// The order of reads is the input's format: backup, starting code, then steps. Changing it would
// give the inputs of an existing corpus another meaning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtest::FuzzInput in(data, size);
    ZAVCompetition competition;
    loadBackup(in, competition);

    ZAVElementCode code;
    code = wide(in.until('\0')).getWCStr();
    checkParts(code);
    // The limit of 64 keeps a long input from running slowly, and an input that is used up ends
    // the script early.
    for (int steps = 0; steps < 64 && !in.empty(); ++steps) {
        step(in, competition, code);
        checkParts(code);
        checkParts(competition.currentCode);
    }
    return 0;
}
