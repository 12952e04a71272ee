/*
 * Checks the rules of ClipList: which point a trim goes to, how edits move points between the 20
 * clips, what undo restores, and how a clip gets selected. trimAt() does not store a point itself;
 * it emits a signal, and the point enters the list when the link hands the message back, at once
 * without a connection or later from the expert station. Tests with a wired link cover that round
 * trip, and the others call the list directly and count its signals.
 */
#include "corvane/ClipList.h"

#include "corvane/ExpertConnection.h"
#include "corvane/tests/corvaneTestSupport.h"
#include "corvane/tests/cutterWiring.h"
#include "corvane/tests/expertPeer.h"
#include "corvane/tests/linkRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using corvanetest::ExpertPeer;
using corvanetest::LinkRecorder;
using corvanetest::pumpUntil;

namespace {

// The clips with points, as "id:in-out" in order.
QString points(const ClipList& list)
{
    QStringList parts;
    for (int id = 1; id <= ClipList::kClips; ++id) {
        const Clip& clip = list.clip(id);
        // A point of 0 means not set. A clip with one point is still listed, with 0 for the other,
        // as in "1:26-0"; a clip with neither is left out.
        if (clip.trimIn != 0 || clip.trimOut != 0)
            parts << QString("%1:%2-%3").arg(id).arg(clip.trimIn).arg(clip.trimOut);
    }
    return parts.join(' ');
}

// Makes two separate changes, so it adds two undo entries when both values are new. Tests that
// count undo steps must allow for this.
void setPoints(ClipList& list, int id, FrameCount in, FrameCount out)
{
    list.setTrimIn(id, in);
    list.setTrimOut(id, out);
}

// Counts of the list's signals.
struct ListSignals {
    // Counting starts at construction, so a test creates this after its set-up. The connections
    // hold this object's address: it must not be copied or moved, and must live as long as the
    // list can emit.
    explicit ListSignals(ClipList& list)
    {
        QObject::connect(&list, &ClipList::updated, [this] { ++updated; });
        QObject::connect(&list, &ClipList::clipUpdated, [this] { ++clipUpdated; });
        QObject::connect(&list, &ClipList::sendTrimIn, [this] { ++sendTrimIn; });
        QObject::connect(&list, &ClipList::clipSelected,
                         [this](int id) { selected.push_back(id); });
        QObject::connect(&list, &ClipList::clipSelectedByUser,
                         [this](int id) { selectedByUser.push_back(id); });
        QObject::connect(&list, &ClipList::undoChanged,
                         [this](int steps) { undo.push_back(steps); });
    }
    int updated = 0;
    int clipUpdated = 0;
    int sendTrimIn = 0;
    std::vector<int> selected;
    std::vector<int> selectedByUser;
    std::vector<int> undo;
};

TEST(ClipListTrim, EachTrimTakesEffectThroughTheLoopBackBeforeItReturns)
{
    corvanetest::FrameCounterGuard counters;
    currentFps = 25;
    ClipList list;
    ExpertConnection link;
    corvanetest::wireListToLink(list, link);
    // The recording's start announces the stream's rate, as the window sends it.
    link.sendRecStart();
    LinkRecorder recorder(link);

    // The link has no connection here, so it hands the message straight back to the list. That is
    // why the point can be checked on the next line without waiting.
    list.trimAt(26);
    EXPECT_EQ(points(list), "1:26-0");
    EXPECT_EQ(recorder.logs(1), QStringList("Sending XI for 1 at 26"));

    recorder.clear();
    // Clip 1 has its in point, so this trim becomes its out point. That completes the clip, and a
    // second message gives both times: (26 - 1) / 25 is 1 second and (51 - 1) / 25 is 2 seconds.
    list.trimAt(51);
    EXPECT_EQ(points(list), "1:26-51");
    EXPECT_EQ(recorder.logs(1),
              QStringList({"Sending XO for 1 at 51", "Sending XT for 1 00:01.00 - 00:02.00"}));

    recorder.clear();
    list.trimAt(76);
    EXPECT_EQ(points(list), "1:26-51 2:76-0");
    EXPECT_EQ(recorder.logs(1), QStringList("Sending XI for 2 at 76"));
    EXPECT_EQ(list.undoSteps(), 3);
}

TEST(ClipListTrim, APointTakesEffectOnlyWhenTheExpertStationSendsItBack)
{
    corvanetest::FrameCounterGuard counters;
    ExpertPeer peer;
    ClipList list;
    ExpertConnection link;
    corvanetest::wireListToLink(list, link);
    link.connectToHost("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.waitForCutter());
    ASSERT_TRUE(pumpUntil([&] { return link.state() == QAbstractSocket::ConnectedState; }));

    // No answer yet: the next Trim asks for the same point again.
    list.trimAt(26);
    // Clip 1 still has no in point in the list, so frame 40 is sent as its in point too and not as
    // its out point. In "XI0140" the clip is 01 and the frame 40.
    list.trimAt(40);
    ASSERT_TRUE(peer.waitForReceived("\x02XI0126\x03\x02XI0140\x03"));
    EXPECT_EQ(points(list), "");

    // The expert station's relay brings the first back.
    ASSERT_TRUE(peer.write("XI0126\r\n"));
    // The answer arrives through the event loop, so the test must wait for it. A trim sent earlier
    // would ask for the in point once more.
    ASSERT_TRUE(pumpUntil([&] { return list.clip(1).trimIn == 26; }));
    list.trimAt(51);
    EXPECT_TRUE(peer.waitForReceived("\x02XO0151\x03\x02XT0100:00.8300:01.66\x03"));

    // An expert station that answers every message.
    peer.setEcho(ExpertPeer::Echo::Framed);
    // The out point 51 was sent but not answered, so clip 1 is still open and 61 goes to it as
    // well. Frame 51 leaves no trace in the list.
    list.trimAt(61);
    ASSERT_TRUE(pumpUntil([&] { return list.clip(1).trimOut == 61; }));
    // This has to follow the answer for 61. With clip 1 complete, 90 becomes the in point of clip
    // 2.
    list.trimAt(90);
    ASSERT_TRUE(pumpUntil([&] { return list.clip(2).trimIn == 90; }));
    EXPECT_EQ(points(list), "1:26-61 2:90-0");
}

TEST(ClipListTrim, AClipWithoutItsInPointGetsItFirstAndACompleteListTakesNothing)
{
    // No link is wired to this list, so nothing comes back and the test puts in the points itself.
    // The vector records the signals in the order they are emitted.
    ClipList list;
    std::vector<QString> sent;
    QObject::connect(&list, &ClipList::sendTrimIn, [&](int id, FrameCount f) {
        sent.push_back(QString("in %1 %2").arg(id).arg(f));
    });
    QObject::connect(&list, &ClipList::sendTrimOut, [&](int id, FrameCount f) {
        sent.push_back(QString("out %1 %2").arg(id).arg(f));
    });
    QObject::connect(&list, &ClipList::sendTrimInOut, [&](int id, FrameCount in, FrameCount out) {
        sent.push_back(QString("pair %1 %2 %3").arg(id).arg(in).arg(out));
    });
    setPoints(list, 1, 10, 20);
    // Clip 2 gets an out point and no in point. The trim at 30 fills that gap first; once clip 2
    // has 30 to 40, the trim at 50 moves on to clip 3.
    list.setTrimOut(2, 40);
    list.trimAt(30);
    list.setTrimIn(2, 30);
    list.trimAt(50);
    EXPECT_EQ(sent, (std::vector<QString>{"in 2 30", "in 3 50"}));

    sent.clear();
    for (int id = 1; id <= ClipList::kClips; ++id)
        setPoints(list, id, FrameCount(id) * 10, FrameCount(id) * 10 + 5);
    list.trimAt(500);
    EXPECT_TRUE(sent.empty());
    // Clearing the out point of clip 20 gives the full list one open place. The pair signal
    // combines the stored in point 200 with the new 500, although the list itself still holds 0 as
    // the out point.
    list.setTrimOut(20, 0);
    list.trimAt(500);
    EXPECT_EQ(sent, (std::vector<QString>{"out 20 500", "pair 20 200 500"}));
}

TEST(ClipListEdit, InsertSplitDeleteAndUndo)
{
    struct Row {
        const char* name;
        // Clip 20 holds 5000-5100 as well.
        bool clip20;
        int selected;
        std::function<void(ClipList&)> act;
        QString points;
        int undoAdded;
        // Every edit sends all 20 clips to the expert station.
        int sends;
    };
    auto insert = [](FrameCount f) { return [f](ClipList& l) { l.insertElement(f); }; };
    auto split = [](FrameCount f) { return [f](ClipList& l) { l.splitElement(f); }; };
    auto erase = [](ClipList& l) { l.deleteElement(); };
    // All rows start from clips 100-200, 300-400 and 500-600. An insert at 250 with clip 2
    // selected moves the last two to clips 3 and 4 and makes clip 2 the single frame 250-250. A
    // split of clip 1 at 150 leaves 100-150 and gives 150-200 to clip 2. In clip 20 a split has no
    // next clip to fill, so the part after 5050 is lost.
    const Row rows[] = {
        {"insert without a selection goes before clip 1", false, 0, insert(50),
         "1:50-50 2:100-200 3:300-400 4:500-600", 1, 20},
        {"insert before the selected clip", false, 2, insert(250),
         "1:100-200 2:250-250 3:300-400 4:500-600", 1, 20},
        {"insert pushes clip 20's points out", true, 1, insert(50),
         "1:50-50 2:100-200 3:300-400 4:500-600", 1, 20},
        {"insert with clip 20 selected overwrites it", true, 20, insert(7000),
         "1:100-200 2:300-400 3:500-600 20:7000-7000", 1, 20},
        {"split ends the clip and begins the next at the frame", false, 1, split(150),
         "1:100-150 2:150-200 3:300-400 4:500-600", 1, 20},
        {"split of clip 20 sets its out point only", true, 20, split(5050),
         "1:100-200 2:300-400 3:500-600 20:5000-5050", 1, 20},
        {"split without a selection does nothing", false, 0, split(150),
         "1:100-200 2:300-400 3:500-600", 0, 0},
        {"delete moves the following clips up", true, 2, erase,
         "1:100-200 2:500-600 19:5000-5100", 1, 20},
        {"delete of clip 20 clears its points only", true, 20, erase,
         "1:100-200 2:300-400 3:500-600", 1, 20},
        {"delete without a selection does nothing", false, 0, erase,
         "1:100-200 2:300-400 3:500-600", 0, 0},
        {"three trims and three undos give the points back", false, 0,
         [](ClipList& l) {
             l.setTrimIn(1, 111);
             // 222 lies before clip 2's in point of 300 and is accepted all the same: the setters
             // do not compare the two points.
             l.setTrimOut(2, 222);
             l.setTrimIn(4, 444);
             EXPECT_EQ(points(l), "1:111-200 2:300-222 3:500-600 4:444-0");
             for (int i = 0; i < 3; ++i)
                 EXPECT_TRUE(l.undo());
         },
         "1:100-200 2:300-400 3:500-600", 0, 0},
        {"an undo takes back an edit and sends nothing", true, 2,
         [](ClipList& l) {
             // The delete sends its 20 clips and adds one undo entry, then the undo takes that
             // entry away. So the row expects 20 sends, not 40, and no undo step more than before.
             l.deleteElement();
             EXPECT_TRUE(l.undo());
         },
         "1:100-200 2:300-400 3:500-600 20:5000-5100", 0, 20},
        {"equal values add no undo entry", false, 0,
         [](ClipList& l) {
             l.setTrimIn(1, 100);
             l.setTrimOut(3, 600);
         },
         "1:100-200 2:300-400 3:500-600", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClipList list;
        setPoints(list, 1, 100, 200);
        setPoints(list, 2, 300, 400);
        setPoints(list, 3, 500, 600);
        if (row.clip20)
            setPoints(list, 20, 5000, 5100);
        for (int id : {1, 2, 3})
            list.setElementName(id, QString("Element %1").arg(id));
        list.setUnderReview(2, true);
        list.setSelected(row.selected);
        // The set-up has already added undo entries, six or eight depending on clip 20, so the
        // rows compare the difference and not the total.
        const int undoBefore = list.undoSteps();
        ListSignals seen(list);

        row.act(list);

        EXPECT_EQ(points(list), row.points);
        EXPECT_EQ(list.undoSteps() - undoBefore, row.undoAdded);
        // An edit sends empty clips as well, so the number is 20 however few clips have points.
        // Setting a point directly sends nothing.
        EXPECT_EQ(seen.sendTrimIn, row.sends);
        EXPECT_EQ(list.selected(), row.selected);
        // Names and review marks stay with their numbers.
        for (int id : {1, 2, 3})
            EXPECT_EQ(list.clip(id).elementName, QString("Element %1").arg(id));
        EXPECT_TRUE(list.clip(2).underReview);
        EXPECT_FALSE(list.clip(1).underReview);
    }
}

TEST(ClipListEdit, UndoWithoutHistoryAnswersFalseAndEmitsNothing)
{
    ClipList list;
    ListSignals seen(list);
    EXPECT_FALSE(list.undo());
    EXPECT_TRUE(seen.undo.empty());
    EXPECT_EQ(seen.updated, 0);

    // A single change of a clip gives one undo step and one clipUpdated. The undo must then bring
    // the announced step count from 1 back to 0.
    list.setTrimIn(1, 10);
    EXPECT_EQ(seen.undo, std::vector<int>{1});
    EXPECT_TRUE(list.undo());
    EXPECT_EQ(seen.undo, (std::vector<int>{1, 0}));
    // The restore is one update of the whole list, not a change of a clip.
    EXPECT_EQ(seen.updated, 1);
    EXPECT_EQ(seen.clipUpdated, 1);
}

TEST(ClipListSelect, ByPosition)
{
    enum class How { At, IfNoneAt };
    struct Row {
        const char* name;
        std::vector<std::vector<FrameCount>> clips; // {id, in, out}
        int selectedBefore;
        How how;
        FrameCount frame;
        int selected;
        std::vector<int> byUser;
    };
    // Both ends of a clip count as inside it, and the highest number wins: frame 250 lies in
    // 100-300 and in 200-400, so clip 3 is chosen over clip 2. An empty clip runs from 0 to 0 and
    // so contains frame 0, which is how clip 20 is selected in an empty list.
    const Row rows[] = {
        {"frame 0 lies in every empty clip: clip 20 wins", {}, 0, How::At, 0, 20, {20}},
        {"frame 0 with clip 20 set: the highest empty clip", {{20, 5000, 5100}}, 0, How::At, 0,
         19, {19}},
        {"overlapping clips go to the higher number", {{2, 100, 300}, {3, 200, 400}}, 0,
         How::At, 250, 3, {3}},
        {"both ends belong to the clip", {{2, 100, 300}, {3, 200, 400}}, 0, How::At, 100, 2, {2}},
        {"no clip at the frame keeps the selection", {{1, 100, 200}}, 4, How::At, 250, 4, {}},
        {"the selected clip again emits nothing", {{2, 100, 300}, {3, 200, 400}}, 3, How::At,
         250, 3, {}},
        {"a selection stops the search when none is asked for", {{2, 100, 300}}, 1,
         How::IfNoneAt, 150, 1, {}},
        {"without a selection it selects", {{2, 100, 300}}, 0, How::IfNoneAt, 150, 2, {2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClipList list;
        for (const auto& c : row.clips)
            setPoints(list, static_cast<int>(c[0]), c[1], c[2]);
        // Done before the signals are counted, so that what is seen comes from the search by
        // position.
        list.setSelected(row.selectedBefore);
        ListSignals seen(list);
        if (row.how == How::At)
            list.selectElementAt(row.frame);
        else
            list.selectElementIfNoneAt(row.frame);
        EXPECT_EQ(list.selected(), row.selected);
        EXPECT_EQ(seen.selectedByUser, row.byUser);
        EXPECT_EQ(seen.updated, static_cast<int>(row.byUser.size()));
        // A selection by position is announced through clipSelectedByUser. Code that listens to
        // clipSelected alone does not hear of it.
        EXPECT_TRUE(seen.selected.empty());
    }
}

TEST(ClipListSelect, NextPreviousAndNoneStayWithinTheClips)
{
    ClipList list;
    ListSignals seen(list);
    list.setSelected(19);
    // The first step goes from 19 to 20 and the second has nowhere to go, so 20 is announced once.
    // The same holds for 1 at the other end.
    list.selectNext();
    list.selectNext();
    EXPECT_EQ(list.selected(), 20);
    list.setSelected(2);
    list.selectPrevious();
    list.selectPrevious();
    EXPECT_EQ(list.selected(), 1);
    list.selectNone();
    EXPECT_EQ(list.selected(), 0);
    // 19 and 2 are absent because setSelected() changes the selection without emitting
    // clipSelected.
    EXPECT_EQ(seen.selected, (std::vector<int>{20, 1, 0}));
    EXPECT_EQ(seen.updated, 1);
}

TEST(ClipList, ClearKeepsTheNamesAndANewParticipantClearsEverything)
{
    corvanetest::FrameCounterGuard counters;
    ClipList list;
    ExpertConnection link;
    corvanetest::wireListToLink(list, link);
    // The string is broken after "\x02" because E is a hex digit: in "\x02E02" the escape would
    // run on and swallow the letter and the digits. The messages name clip 2, mark it for review
    // and set its in point to 30.
    link.parseData("\x02" "E02Axel\x03\x02R021\x03\x02XI0230\x03");
    EXPECT_EQ(list.clip(2).elementName, "Axel");
    EXPECT_TRUE(list.clip(2).underReview);
    // With clip 2 selected and one undo step present, clear() has something to reset, and both
    // signals must report 0.
    list.setSelected(2);

    ListSignals seen(list);
    list.clear();
    EXPECT_EQ(points(list), "");
    EXPECT_EQ(list.clip(2).elementName, "Axel");
    EXPECT_TRUE(list.clip(2).underReview);
    EXPECT_EQ(list.selected(), 0);
    EXPECT_EQ(list.undoSteps(), 0);
    EXPECT_EQ(seen.selected, std::vector<int>{0});
    EXPECT_EQ(seen.undo, std::vector<int>{0});
    EXPECT_EQ(seen.updated, 1);

    // Clip 2 gets a point again and, in the same piece of data, "PC03" announces another
    // participant. Unlike clear(), that takes the names and review marks away too.
    link.parseData("\x02XI0230\x03\x02PC03\x03");
    EXPECT_EQ(points(list), "");
    EXPECT_EQ(list.clip(2).elementName, "");
    EXPECT_FALSE(list.clip(2).underReview);
}

TEST(ClipList, NumbersOutsideTheClipsAreIgnored)
{
    corvanetest::FrameCounterGuard counters;
    ClipList list;
    ExpertConnection link;
    corvanetest::wireListToLink(list, link);
    ListSignals seen(list);
    // The messages use 21 and 0, the numbers just outside 1 to 20, for an in point, an out point,
    // a name and a review mark. "XI2150" is clip 21 at frame 50. They pass through the link, so
    // the list itself has to ignore them.
    link.parseData("\x02XI2150\x03\x02XO0050\x03\x02" "E21Lutz\x03\x02R001\x03");
    list.setTrimIn(-1, 5);
    EXPECT_EQ(seen.clipUpdated, 0);
    EXPECT_EQ(list.undoSteps(), 0);
    // Any id outside the clips reads as the empty clip.
    for (int id : {0, 21, -3}) {
        EXPECT_EQ(list.clip(id).trimIn, 0u);
        EXPECT_EQ(list.clip(id).trimOut, 0u);
        EXPECT_TRUE(list.clip(id).elementName.isEmpty());
    }
}

} // namespace
