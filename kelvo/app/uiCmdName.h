#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

// A command name as handlers and the command index compare it: a number given to the name when it
// is first made (interned), shared by every text that differs from it only in case (ASCII
// letters). A command looks its text up once (uiCmd::nameId); after that every comparison with a
// name is a comparison of two numbers. Names are made for good and never change their number.
//
// The client's command words are made once, in uiCmdNames.h.
class uiCmdName {
public:
    // Makes the name, or finds the one made of the same text. `text` must live as long as the
    // process (a literal): it is kept, not copied.
    explicit uiCmdName(const char16_t* text);
    uiCmdName(const uiCmdName&) = delete;
    uiCmdName& operator=(const uiCmdName&) = delete;

    uint32_t id() const { return _id; }
    const char16_t* text() const { return _text; }

    // The number of the name made of `text` (without regard to case); 0 when no name was made of
    // it, or for a null text.
    static uint32_t find(const char16_t* text);
    // How many names have been made, numbered from 1: a text that found none may find one once
    // more are made.
    static uint32_t made();
    // The text of the name with that number, as it was first made; null for no such name.
    static const char16_t* textOf(uint32_t id);
    // A character as names compare it: ASCII letters in lower case, every other as it is.
    static char16_t folded(char16_t c)
    {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    }

private:
    uint32_t _id;
    const char16_t* _text;
};

// One command an object's handler acts on: a name, and, for a command that carries what it is
// about in its first argument (the code of a received message, the key of an "info"), the subject
// the handler acts on: it acts on the command only when the first argument begins with the subject,
// without regard to case. Without a subject it acts on the command whatever its arguments.
struct uiCmdTaken {
    // `subject` must live as long as the process (a literal).
    uiCmdTaken(const uiCmdName& n, const char16_t* s = nullptr) : name(&n), subject(s) {}

    const uiCmdName* name;
    const char16_t* subject;
};

// The commands a class's handler acts on (uiObject::commandsTaken): rows of names, a name with
// several subjects in a row for each. Made once per class and kept for the process.
class uiCmdList {
public:
    uiCmdList() = default;
    // A row per name: {uiCmds::info}, or per subject: {uiCmds::zav_message, u"XR"}.
    uiCmdList(std::initializer_list<uiCmdTaken> rows);
    // Rows made at run time.
    explicit uiCmdList(std::vector<uiCmdTaken> rows) : _rows(std::move(rows)) {}
    // Every row of the lists in order: a class that acts on its base's commands too.
    uiCmdList(std::initializer_list<const uiCmdList*> lists, std::initializer_list<uiCmdTaken> rows);
    uiCmdList(const uiCmdList&) = delete;
    uiCmdList& operator=(const uiCmdList&) = delete;

    const std::vector<uiCmdTaken>& rows() const { return _rows; }

private:
    std::vector<uiCmdTaken> _rows;
};
