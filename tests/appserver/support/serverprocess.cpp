/*
 * Test helpers that run the server binary as a child process and talk to it over its framed socket
 * protocol. ServerProcess makes a fresh database with `init`, starts `serve` on a probed free port
 * and waits until that port accepts connections; stop asks with SIGTERM before killing.
 * FrameClient reads frames of a 4-byte big-endian length plus payload, keeping extra bytes
 * buffered for the next read.
 */
#include "serverprocess.h"

#include <wire/frame.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QThread>
#include <QtEndian>

#include <csignal>

namespace kolvar::testing {

QString command(const QString &name)
{
    return QStringLiteral("TServerMethods1.") + name;
}

CommandRun runServerCommand(const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(ServerProcess::binary(), arguments);
    // Failing to start or to finish in time gives -1 with the process's error text; a crash also
    // reports -1.
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs))
        return {-1, p.errorString()};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

ServerProcess::~ServerProcess()
{
    if (isRunning())
        kill();
}

QString ServerProcess::binary()
{
#ifdef KOLVAR_SERVER_BIN
    return QStringLiteral(KOLVAR_SERVER_BIN);
#else
    return qEnvironmentVariable("KOLVAR_SERVER_BIN");
#endif
}

quint16 ServerProcess::freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose; the probe closes on return, so the port is free but not
    // reserved, and 0 means listening failed.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool ServerProcess::startServe(const QStringList &extra, int timeoutMs)
{
    // serve refuses a database init has not made; a fresh one is made here.
    QStringList init{QStringLiteral("init")};
    // Only a `--db` followed by a value is passed on to init.
    const qsizetype db = extra.indexOf(QStringLiteral("--db"));
    if (db >= 0 && db + 1 < extra.size())
        init += {QStringLiteral("--db"), extra.at(db + 1)};
    QProcess initProcess;
    if (m_workDir.isValid())
        initProcess.setWorkingDirectory(m_workDir.path());
    initProcess.setProcessChannelMode(QProcess::MergedChannels);
    initProcess.start(binary(), init);
    // A failed init keeps its merged output for log().
    if (!initProcess.waitForFinished(timeoutMs) || initProcess.exitCode() != 0) {
        m_log = initProcess.readAll();
        return false;
    }
    // Another process may grab the probed port first; try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const quint16 port = freePort();
        QStringList args{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("--port"), QString::number(port)};
        if (!extra.contains(QStringLiteral("--web-port")))
            args += {QStringLiteral("--web-port"), QStringLiteral("0")};
        args += extra;
        if (start(args, port, timeoutMs))
            return true;
    }
    return false;
}

bool ServerProcess::start(const QStringList &arguments, quint16 port, int timeoutMs)
{
    if (isRunning())
        kill();
    m_log.clear();
    m_port = port;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output is thrown away; standard error is kept for log().
    m_process.setStandardOutputFile(QProcess::nullDevice());
    if (m_workDir.isValid())
        m_process.setWorkingDirectory(m_workDir.path());
    m_process.start(binary(), arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    if (port == 0)
        return true;
    QDeadlineTimer deadline(timeoutMs);
    // Each round fails at once if the server has exited, tries to connect for up to 200 ms, and
    // otherwise pauses up to 50 ms; the first accepted connection means ready.
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running)
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        m_process.waitForFinished(50);
    }
    return false;
}

bool ServerProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

int ServerProcess::stop(int timeoutMs)
{
    if (!isRunning())
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    // No exit within the timeout kills the process and reports -1.
    if (!m_process.waitForFinished(timeoutMs)) {
        kill();
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ServerProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

// Each call appends the standard error read since the last one, so the log grows across calls.
QByteArray ServerProcess::log()
{
    m_log += m_process.readAllStandardError();
    return m_log;
}

bool FrameClient::connectTo(quint16 port, int timeoutMs)
{
    // Bytes left over from an earlier connection are dropped, so they cannot prefix this
    // connection's first frame.
    m_buffer.clear();
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return m_socket.waitForConnected(timeoutMs);
}

void FrameClient::close()
{
    m_socket.abort();
}

bool FrameClient::sendRaw(const QByteArray &bytes)
{
    // A short write fails at once; otherwise this waits until everything is flushed, up to 10 s
    // per wait.
    if (m_socket.write(bytes) != bytes.size())
        return false;
    while (m_socket.bytesToWrite() > 0) {
        if (!m_socket.waitForBytesWritten(10000))
            return false;
    }
    return true;
}

bool FrameClient::sendFrame(const QByteArray &json)
{
    return sendRaw(encodeFrame(json));
}

bool FrameClient::sendRequest(qint64 id, const QString &method, const QJsonArray &params,
                              const QString &session)
{
    QJsonObject request{
        {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (!session.isEmpty())
        request.insert(QStringLiteral("session"), session);
    return sendFrame(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

std::optional<QByteArray> FrameClient::readFrame(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        m_buffer += m_socket.readAll();
        if (m_buffer.size() >= 4) {
            // Example: a length of 10 needs 14 buffered bytes; bytes 4 to 13 are returned and the
            // first 14 removed, leaving the rest for the next frame.
            const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
            if (m_buffer.size() >= qsizetype(4 + length)) {
                QByteArray payload = m_buffer.mid(4, length);
                m_buffer.remove(0, 4 + length);
                return payload;
            }
        }
        // The buffer is checked before the connection state, so frames already received are still
        // returned after the peer has closed.
        if (m_socket.state() != QAbstractSocket::ConnectedState || deadline.hasExpired())
            return std::nullopt;
        m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

std::optional<QJsonObject> FrameClient::readResponse(int timeoutMs)
{
    const std::optional<QByteArray> frame = readFrame(timeoutMs);
    if (!frame)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*frame, &error);
    // A frame that is not a JSON object gives nullopt, just as a timeout does.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

bool FrameClient::waitClosed(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() == QAbstractSocket::ConnectedState) {
        if (deadline.hasExpired())
            return false;
        // Data arriving while waiting is buffered, so readFrame can still return it afterwards.
        if (m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            m_buffer += m_socket.readAll();
    }
    return true;
}

std::optional<QJsonObject> FrameClient::call(const QString &method, const QJsonArray &params, qint64 id)
{
    if (!sendRequest(id, method, params))
        return std::nullopt;
    return readResponse();
}

} // namespace kolvar::testing
