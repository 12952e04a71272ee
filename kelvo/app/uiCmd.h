#pragma once

#include "framework/core/alist.h"
#include "framework/core/str.h"
#include "kelvo/app/forward.h"
#include "kelvo/app/uiCmdName.h"

#include <cstdint>
#include <memory>

// A command offered down the layout tree: its text is the name, compared without regard to case
// by every handler, followed by text arguments counted from 0.
//
// A judging message received by a link travels with its command as an attachment, so handlers
// read the parsed message itself and nothing ever has to read an address out of a text.
class uiCmd : public vcore::str {
public:
    // No name and no arguments, for reset().
    uiCmd();
    // Split at every single blank: the first word is the name, each further one an argument; two
    // blanks in a row give an empty argument.
    explicit uiCmd(const vcore::str& text);
    // The name and always four arguments; a null text gives an empty argument.
    uiCmd(const char16_t* name, const char16_t* a1, const char16_t* a2 = nullptr,
          const char16_t* a3 = nullptr, const char16_t* a4 = nullptr);
    // A deep copy of the name and the arguments; the attached message is shared, never changed.
    uiCmd(const uiCmd& other);
    uiCmd& operator=(const uiCmd&) = delete;

    // The command becomes `name` without arguments. The argument texts are kept for the next
    // addArg, so a command used again for every line makes nothing new.
    void reset(const char16_t* name);
    // The same with a name whose number the command then knows without looking it up.
    void reset(const uiCmdName& name);
    void addArg(const char16_t* text);
    // "%d".
    void addArg(int value);
    // "%.5f".
    void addArg(double value);

    uint32_t argCount() const { return args.count(); }
    // The argument, or an empty text when there is none. The empty text is the calling thread's
    // own and is emptied again by the next such call, so a write into it goes nowhere.
    vcore::str& arg(uint32_t i);
    const vcore::str& arg(uint32_t i) const;
    // Hexadecimal after a leading "0x", otherwise decimal; 0 when missing or no number.
    int argInt(uint32_t i) const;
    // Through the expression evaluator, so "1/4" is 0.25; 0 when missing.
    double argDouble(uint32_t i) const;
    // The name is this one, without regard to case.
    bool is(const char16_t* name) const;
    // The name is this one: a comparison of numbers once the name was looked up.
    bool is(const uiCmdName& name) const { return nameId() == name.id(); }
    // The number of the command's name (uiCmdName), 0 when no name was made of it; looked up at
    // the first call and kept. The name must not change after that but through reset().
    uint32_t nameId() const { return _nameId ? _nameId : lookUpName(); }

    // A command for handing to another thread, which frees it with release(): from a pool that
    // the relay's lines go round, so that handing a line on makes nothing new. It is reset to
    // `name`.
    static uiCmd* take(const char16_t* name);
    static uiCmd* take(const uiCmdName& name);
    // Frees a command made with new or take(); null is ignored.
    static void release(uiCmd* cmd);

    // The received judging message this command carries, or null.
    const ZAVMessage* message() const { return _message.get(); }
    void setMessage(std::shared_ptr<const ZAVMessage> message) { _message = std::move(message); }

    // Owned.
    vcore::alist<vcore::str> args;

private:
    uint32_t lookUpName() const;

    // The name's number and how many names existed when it was looked up: a name found by none
    // is looked up again once more names exist.
    mutable uint32_t _nameId = 0;
    mutable uint32_t _namesSeen = kNotLookedUp;
    static constexpr uint32_t kNotLookedUp = 0xFFFFFFFFu;
    std::shared_ptr<const ZAVMessage> _message;
    // Argument texts of earlier uses, for addArg to fill again; owned.
    vcore::alist<vcore::str> _spare;
    bool _pooled = false;
};
