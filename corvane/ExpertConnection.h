#pragma once

// The cutter's end of the link to the expert station. The cutter is always the client; the main
// window connects the socket and reconnects it after every loss. Every message is 8-bit text
// framed STX text ETX; the expert station relays other stations' lines (and the cutter's own,
// back to it) as text CR LF, which the reader takes as well.
//
// What the cutter asks for (recording start and stop, in and out points) takes effect only when
// it comes back from the expert station. While no expert station is connected, every message
// sent is fed straight into the link's own receiver, so the cutter works alone exactly as if it
// had been echoed: its direct signals (an in point for the clip list) take effect before the
// sending slot returns.
//
// Lives on the GUI thread; its socket notifications, the parsing and every signal run there.
//
// Writing never waits: the socket keeps what the expert station has not taken yet. An expert
// station that takes nothing for kStallMs while bytes wait, or that lets more than kMaxWaiting
// bytes wait, is taken as gone: the connection is dropped, reported as any lost connection, and
// the window connects again as it does after a loss.

#include "corvane/FrameCount.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

class ExpertConnection : public QTcpSocket {
    Q_OBJECT

public:
    // Levels of signalLogMessage.
    enum Level { LevelState = 0, LevelSent = 1, LevelReceived = 2 };
    // The longest message kept, in bytes; a longer one is dropped up to its end.
    static constexpr int kMaxMessage = 4096;
    // Bytes that may wait for the expert station to take them.
    static constexpr qint64 kMaxWaiting = qint64{4} << 20;
    // How long the expert station may take nothing while bytes wait.
    static constexpr int kStallMs = 5000;

    explicit ExpertConnection(QObject* parent = nullptr);
    // Closes the socket quietly: no signal of the link comes out of its destruction.
    ~ExpertConnection() override;

    // The rate the expert station counts frames at: that of the last "XN" received; 0 until one.
    double expertFps() const { return expertFrameRate; }
    // The last participant number a "PC" announced; -1 until one.
    int participant() const { return currentParticipant; }

signals:
    void signalEventName(QString name);
    void signalCategoryName(QString name);
    void signalSegmentName(QString name);
    void signalAddParticipant(int id, QString name);
    void changedElementName(int id, QString name);
    void changedUnderReview(int id, bool reviewState);
    void changedParticipant(int id);
    // t: 0 the state of the connection, 1 what is sent, 2 what is received.
    void signalLogMessage(int t, QString msg);
    void signalConnected(bool connected);
    // Once in the life of the link, at its first established connection.
    void signalInitialConnect();
    void startRecord();
    void stopRecord();
    void setTrimIn(int c, FrameCount f);
    void setTrimOut(int c, FrameCount f);
    // Never emitted; kept for a proxy that would pass the link's data on.
    void sendProxy(QByteArray data);

public slots:
    // Each sending slot answers true when its (first) message was written to a connected socket,
    // false when it was looped back instead.
    bool sendRecStart();
    bool sendRecStop();
    bool sendTrimIn(int clipID, FrameCount frameID);
    bool sendTrimOut(int clipID, FrameCount frameID);
    bool sendTrimInOut(int clipID, FrameCount frameIn, FrameCount frameOut);
    bool sendInitialRequest();
    void onData();
    // The receiver: takes any chunk of the byte stream; a message may span several chunks.
    void parseData(QByteArray byNewData);
    void on_stateChanged(QAbstractSocket::SocketState socketState);

private:
    // TCP keep-alive on the connected socket, so that an expert station gone without a close
    // (power cut, cable pulled) is found within 15 s and the connection reported lost (the window
    // then connects again): probes after 5 s of silence, every 2 s, and four unanswered ones (or
    // sent bytes unacknowledged as long, 13 s) end it. ExpertConnection_posix.cpp.
    void keepAlive();
    bool sendMessage(const QString& text);
    // Bytes went out: the stall timer starts again while more wait, and stops when none do.
    void watchProgress();
    void onStalled();
    void handleMessage(const QString& m);
    void handleX(const QString& m);
    void handleTrim(const QString& m, bool in);

    QTimer stallTimer;
    QByteArray receiveBuffer;
    // The message being received grew beyond kMaxMessage: its bytes go until its end (ETX, LF)
    // or a new STX.
    bool dropping = false;
    bool initialConnect = true;
    double expertFrameRate = 0;
    int currentParticipant = -1;
};
