// The RTSP cutter's expert link under the fuzzer: an input is what the expert station sends,
// handed to the link's receiver in chunks of a size its first byte chooses. The link is wired to
// the clip list and the event data as the main window wires them, the cutter's own points go
// through the link's loop-back, and every participant change names a recording path, which must
// stay inside the recordings' root whatever the names that came.
#include "corvane/ClipList.h"
#include "corvane/EventData.h"
#include "corvane/ExpertConnection.h"
#include "corvane/ParticipantPath.h"
#include "corvane/tests/cutterWiring.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kRoot = "clips";

[[noreturn]] void fail(const char* what, const QString& path)
{
    std::fprintf(stderr, "%s: %s\n", what, path.toUtf8().constData());
    std::abort();
}

// No level of the path above the root, and the participant's name no folder of its own.
void checkPath(const ParticipantPath& where)
{
    if (!where.folder.startsWith(kRoot + "/") || !where.path.startsWith(where.folder))
        fail("a recording path outside its root", where.path);
    const QStringList levels = where.path.mid(kRoot.size() + 1).split('/');
    for (int i = 0; i < levels.size(); ++i) {
        const QString level = levels[i].trimmed();
        if (level.isEmpty() || level == "." || level == "..")
            fail("a recording path with an empty, \".\" or \"..\" level", where.path);
        if (levels[i].contains('\\'))
            fail("a recording path with a backslash", where.path);
    }
    if (where.name.contains('/') || where.name.contains('\\'))
        fail("a participant's name with a folder", where.name);
}

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "ExpertConnection_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    // The link traces every message: a long run has no use for them.
    QLoggingCategory::setFilterRules("*.debug=false");
    return *app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    application();
    if (size == 0)
        return 0;
    ExpertConnection link;
    ClipList list;
    EventData event;
    corvanetest::wireListToLink(list, link);
    QObject::connect(&link, &ExpertConnection::signalEventName, &event, &EventData::onEventName);
    QObject::connect(&link, &ExpertConnection::signalCategoryName, &event, &EventData::onCategoryName);
    QObject::connect(&link, &ExpertConnection::signalSegmentName, &event, &EventData::onSegmentName);
    QObject::connect(&link, &ExpertConnection::signalAddParticipant, &event, &EventData::onParticipant);
    QObject::connect(&link, &ExpertConnection::changedParticipant, [&](int nr) {
        const ParticipantPath where = ParticipantPath::of(kRoot, event.eventName(), event.categoryName(),
                                                          event.segmentName(), nr, event.participantName(nr));
        checkPath(where);
        (void)(event.eventName() + event.categoryName() + event.segmentName());
    });

    const size_t chunk = 1 + data[0];
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    size_t left = size - 1;
    for (int pieces = 0; left > 0; ++pieces) {
        const size_t n = left < chunk ? left : chunk;
        link.parseData(QByteArray(bytes, static_cast<int>(n)));
        bytes += n;
        left -= n;
        // Now and then the operator marks a point: it goes out through the loop-back.
        if (pieces % 4 == 3)
            list.trimAt(static_cast<FrameCount>(pieces) * 25);
    }
    list.trimAt(1000);
    list.splitElement(500);
    list.submitAllClips();
    QCoreApplication::processEvents();
    return 0;
}
