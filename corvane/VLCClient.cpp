#include "corvane/VLCClient.h"

#include "corvane/SettingsFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QHostAddress>
#include <QStringList>

namespace {

const char kDefaultPath[] = "/usr/bin/vlc";
const quint16 kDefaultRcPort = 6789;
// VLC takes a while to open its remote-control port; it is tried this often, this long.
const int kConnectRetryMs = 250;
const int kConnectForMs = 10000;

// Only an absolute path to an executable file counts: nothing is looked up on a search path.
QString findVlc(const QString& configured)
{
    const QFileInfo info(configured);
    if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
        return QString();
    return configured;
}

quint16 rcPortOf(const QVariant& value)
{
    bool ok = false;
    const uint port = value.toUInt(&ok);
    return ok && port >= 1 && port <= 65535 ? static_cast<quint16>(port) : kDefaultRcPort;
}

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

VLCClient::VLCClient(QObject* parent) : QObject(parent)
{
    const SettingsFile settings("rtsp.ini");
    vlcPath = findVlc(settings.value("rtsp/vlcPath", kDefaultPath).toString());
    rcPort = rcPortOf(settings.value("rtsp/vlcRcPort", kDefaultRcPort));

    connect(&socket, &QTcpSocket::connected, this, &VLCClient::onConnected);
    connect(&socket, &QTcpSocket::disconnected, this, &VLCClient::onDisconnected);
    // VLC answers every command; nobody reads the answers.
    connect(&socket, &QTcpSocket::readyRead, this, [this] { socket.readAll(); });
    connect(&process, &QProcess::readyRead, this, &VLCClient::onOutput);
    connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &VLCClient::onFinished);
    connect(&connectTimer, &QTimer::timeout, this, &VLCClient::retryConnect);
    connectTimer.setInterval(kConnectRetryMs);
    stopTimer.setSingleShot(true);
    connect(&stopTimer, &QTimer::timeout, this, &VLCClient::escalateStop);
}

void VLCClient::setSource(const QString& address)
{
    sourceUrl = address;
    qDebug().noquote() << "VLC Source=" + address;
}

void VLCClient::setBitrate(int value)
{
    bitrate = value;
}

void VLCClient::setOutputName(const QString& name)
{
    outputName = name;
}

// VLC's chain knows no escape inside quotes: the file name goes in the quote it does not hold.
QString VLCClient::quotedOutput(QString* whyNot) const
{
    const QString file = outputName + ".mp4";
    if (hasControlCharacter(file)) {
        *whyNot = QString("VLC not started: the file name %1 holds a control character").arg(file);
        return QString();
    }
    if (!file.contains('\''))
        return "'" + file + "'";
    if (!file.contains('"'))
        return "\"" + file + "\"";
    *whyNot = QString("VLC not started: the file name %1 holds both quote characters").arg(file);
    return QString();
}

bool VLCClient::startVlc()
{
    if (vlcPath.isEmpty() || sourceUrl.isEmpty() || outputName.isEmpty() || rcConnected ||
        startIssued)
        return false;
    // A copy still shutting down keeps its file and port: one copy at a time.
    if (running())
        return false;
    QString whyNot;
    const QString destination = quotedOutput(&whyNot);
    if (destination.isEmpty()) {
        emit signalLog(whyNot);
        return false;
    }
    startIssued = true;
    stopStage = Stop::None;

    const QString chain =
        bitrate >= 1
            ? QString("#transcode{vcodec=h264,vb=%1}:standard{access=file,mux=mp4,dst=%2}")
                  .arg(bitrate)
                  .arg(destination)
            : QString("#duplicate{dst=std{access=file,mux=mp4,dst=%1},dst=nodisplay}")
                  .arg(destination);
    // An argument vector, never a command line: nothing of the names is read by a shell.
    // "--rc-fake-tty": VLC's remote control does not start when its input is a pipe.
    const QStringList arguments{
        "-vvv",          sourceUrl,
        "--sout=" + chain,
        "--rc-host",     QString("localhost:%1").arg(rcPort),
        "--extraintf",   "oldrc",
        "--rc-fake-tty",
        "--intf",        "dummy",
        "--network-caching=50",
        "--live-caching=50",
        "--quiet",
        "--rc-quiet",
    };
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(vlcPath, arguments, QIODevice::ReadWrite);

    connectDeadline.setRemainingTime(kConnectForMs);
    connectRemote();
    connectTimer.start();
    return true;
}

void VLCClient::connectRemote()
{
    socket.connectToHost("localhost", rcPort, QIODevice::ReadWrite,
                         QAbstractSocket::AnyIPProtocol);
}

void VLCClient::retryConnect()
{
    if (!startIssued || rcConnected || !running() || connectDeadline.hasExpired()) {
        connectTimer.stop();
        return;
    }
    if (socket.state() == QAbstractSocket::UnconnectedState)
        connectRemote();
}

void VLCClient::onConnected()
{
    rcConnected = true;
    connectTimer.stop();
}

void VLCClient::onDisconnected()
{
    rcConnected = false;
}

void VLCClient::onOutput()
{
    process.readAll();
}
