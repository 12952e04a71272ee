#pragma once

// Records the live stream a second time, as an MP4 file, through a VLC process: VLC reads the
// encoder's RTSP address and writes the file through its stream output, and takes "stop" and
// "quit" on a remote-control port of the local machine. Lives on the GUI thread, as a member of
// the RTSP client, which starts and stops it with every recording.
//
// "rtsp.ini" names the program (`rtsp/vlcPath`, an absolute path to an executable file, by
// default "/usr/bin/vlc"; never looked up on a search path) and the remote-control port
// (`rtsp/vlcRcPort`, by default 6789).

#include <QDeadlineTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

class VLCClient : public QObject {
    Q_OBJECT

public:
    explicit VLCClient(QObject* parent = nullptr);
    // Stops a running VLC as stopVlc does, but waits for it here: VLC closes its file first.
    ~VLCClient() override;

    void setSource(const QString& address);
    void setBitrate(int value);
    void setOutputName(const QString& name);

    // Starts VLC when the program, a source and an output name are known and no copy runs or
    // holds the remote-control connection; true when it was started.
    bool startVlc();
    // Asks VLC to stop and quit over the remote-control port, or ends it with SIGTERM when the
    // port never answered; returns at once and escalates later should VLC not end.
    void stopVlc();

    // The program found at construction; empty when VLC was not found.
    const QString& path() const { return vlcPath; }
    // True while a VLC process runs, including one that is being stopped.
    bool running() const { return process.state() != QProcess::NotRunning; }
    // True while the remote-control connection to VLC stands.
    bool connected() const { return rcConnected; }

signals:
    // A line for the client's log: why a recording through VLC did not start.
    void signalLog(const QString& line);

public slots:
    void onConnected();
    void onDisconnected();
    void onOutput();

private slots:
    void retryConnect();
    void escalateStop();
    void onFinished();

private:
    enum class Stop { None, QuitSent, Terminated, Killed };

    void connectRemote();
    void sendStop();
    // The output file as VLC's chain quotes it; empty when no quote can hold it.
    QString quotedOutput(QString* whyNot) const;

    QString vlcPath;
    QString sourceUrl;
    QString outputName;
    int bitrate = 0;
    quint16 rcPort;
    QProcess process;
    QTcpSocket socket;
    bool rcConnected = false;
    bool startIssued = false;

    // VLC opens its port some time after it starts: the connection is tried again until then.
    QTimer connectTimer;
    QDeadlineTimer connectDeadline;
    QTimer stopTimer;
    Stop stopStage = Stop::None;
};
