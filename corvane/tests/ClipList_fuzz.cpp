// The RTSP cutter's clip file under the fuzzer: an input is a clip file as a crash, another
// program or an older build may have left it (behind its two-byte length), read back when its
// participant becomes current, then a script of the operator's edits. What the list then saves
// must read back to the same clips with no line refused.
#include "corvane/Clip.h"
#include "corvane/ClipList.h"
#include "tests/support/fuzz/fuzzInput.h"
#include "tests/support/tempDir.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "ClipList_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

[[noreturn]] void fail(const char* what, int id)
{
    std::fprintf(stderr, "%s (clip %d)\n", what, id);
    std::abort();
}

// A name as the expert link delivers it: its printable ASCII characters only.
QString linkName(const std::string& bytes)
{
    QString name;
    for (const unsigned char c : bytes)
        if (c >= 0x20 && c <= 0x7F)
            name += QChar(c);
    return name;
}

void edit(vtest::FuzzInput& in, ClipList& list)
{
    for (int steps = 0; steps < 32 && !in.empty(); ++steps) {
        const uint8_t op = in.byte();
        const FrameCount frame = in.u16();
        switch (op % 12) {
        case 0: list.trimAt(frame); break;
        case 1: list.insertElement(frame); break;
        case 2: list.splitElement(frame); break;
        case 3: list.deleteElement(); break;
        case 4: list.undo(); break;
        case 5: list.selectNext(); break;
        case 6: list.selectPrevious(); break;
        case 7: list.setSelected(static_cast<int>(frame % 24) - 1); break;
        case 8: list.setTrimIn(static_cast<int>(frame % 24) - 1, frame * 7); break;
        case 9: list.setTrimOut(static_cast<int>(frame % 24) - 1, frame * 9); break;
        case 10: list.selectElementAt(frame); break;
        default: list.setElementName(static_cast<int>(frame % 24) - 1, linkName(in.sized())); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    application();
    vtest::FuzzInput in(data, size);
    if (!vtest::writeFile("take.csv", in.sized()))
        std::abort();
    ClipList list;
    list.setMetaDataFile("take");
    list.readMetaData();
    edit(in, list);
    list.storeMetaData();

    ClipList back;
    back.setMetaDataFile("take");
    const std::optional<QList<int>> refused = back.readMetaData();
    if (!refused)
        fail("the clip file the list saved cannot be read", 0);
    if (!refused->isEmpty())
        fail("a line of the clip file the list saved is refused", refused->first());
    for (int id = 1; id <= ClipList::kClips; ++id) {
        const Clip& was = list.clip(id);
        const Clip& read = back.clip(id);
        if (was.trimIn != read.trimIn || was.trimOut != read.trimOut)
            fail("a clip's points do not read back", id);
        if (was.elementName.toLatin1() != read.elementName.toLatin1())
            fail("a clip's name does not read back", id);
    }
    return 0;
}
