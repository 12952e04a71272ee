#pragma once

#include "framework/core/file.h"
#include "kelvo/app/uiObject.h"

#include <string>

// The station's message log "Kelvo.log" in the working directory: every line the links receive,
// one line each, stamped with the local time to the millisecond and labelled with its sender.
// It sees the raw lines because the main window offers each of them as "zav_message_raw"
// [link type, index, line] down the tree; it only observes, so the line goes on to the rest of
// the tree wherever the log stands in the layout. "log_note" [label, index, text] is a line the
// station says itself (a backup it could not keep), written as a received line would be.
// "log_clear" empties the log.
//
// The log outlives its parent (noAutoDelete) and keeps its file open until the process ends. A
// file that cannot be opened loses every line silently. Main thread only.
class KelvoLog : public uiObject {
public:
    // Opens the log, keeping what an earlier run wrote, and writes the start line.
    KelvoLog(uiObject* parent, const char16_t* attributes);
    ~KelvoLog() override;

    bool noAutoDelete() override { return true; }
    bool command(uiCmd* cmd) override;
    const uiCmdList* commandsTaken() const override;
    // The log has no box and paints nothing: updates end here.
    void update(const uiUpdate& u) override;
    const char16_t* className() const override { return u"KelvoLog"; }
    bool isA(const char16_t* name) const override;

private:
    void writeHeader();
    void writeLine(const uiCmd& raw);
    // One line in the file's encoding, made by `make` (with a kelvo::app::lineWriter).
    template <typename Make>
    void writeMade(Make&& make);
    void write(const vcore::str& text);
    // Writes the bytes held for the command being run (uiOutputBatch).
    static void writeHeld(void* log);

    vcore::file _file;
    std::string _held;
};
