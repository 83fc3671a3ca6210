/*
 * Puts an admission step and a fixed thread pool in front of httplib's connection handling.
 * httplib passes each accepted socket to process_and_close_socket through the Pool's enqueue,
 * which runs at once on the accepting thread. There the socket is either counted against its
 * source address and queued, or answered with a 503 and closed. Pool threads take queued
 * connections and call serve, which wraps the socket in a DeadlineStream, does the TLS handshake
 * when a context exists, and feeds requests to process_request under a per-request deadline;
 * finish then releases the address count and closes the socket. The thread-local t_current lets
 * the static helpers reach the stream the calling thread serves, and every wait polls in short
 * steps that end once svr_sock_ is INVALID_SOCKET.
 */
#include "guardedserver.h"

#include <QLoggingCategory>
#include <QScopeGuard>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Only declares lcWeb for the log calls below; Q_DECLARE_LOGGING_CATEGORY does not define the
// category.
Q_DECLARE_LOGGING_CATEGORY(lcWeb)

namespace kolvar::server {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting thread looks whether the server is stopping.
constexpr auto StopCheck = std::chrono::milliseconds(100);

// Gives a null QHostAddress when getpeername fails; setAddress reads the family from the sockaddr
// itself, so IPv4 and IPv6 peers both come out right.
QHostAddress peerOf(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    QHostAddress peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        peer.setAddress(reinterpret_cast<const sockaddr *>(&address));
    return peer;
}

// Reads the local end with getsockname or the remote end with getpeername; when that call fails,
// ip and port are left as the caller passed them.
void addressOf(int fd, bool local, std::string &ip, int &port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int rc = local ? ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length)
                         : ::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length);
    if (rc != 0)
        return;
    // INET6_ADDRSTRLEN fits either textual form, and the zero fill makes ip empty, with port
    // untouched, for a family that is neither IPv4 nor IPv6.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// Waits for the socket in short steps, so a stopping server (its listening
// socket gone) ends the wait; false when until passed first or on an error.
bool waitFor(int fd, short events, Clock::time_point until, const std::atomic<socket_t> &listener)
{
    for (;;) {
        // Checked on every round, so clearing svr_sock_ ends any wait within one StopCheck step.
        if (listener.load() == INVALID_SOCKET)
            return false;
        // Rounded down to whole milliseconds: with under 1 ms left the count is 0 and the wait
        // ends as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, events, 0};
        // No single poll lasts longer than StopCheck: with 350 ms left it polls 100, 100, 100,
        // then 50 ms, checking the listener before each. A result above 0 also covers POLLERR or
        // POLLHUP, so an error state reads as ready and the next recv or send reports it.
        const int rc = ::poll(&p, 1, int(std::min<qint64>(left.count(), StopCheck.count())));
        if (rc > 0)
            return true;
        // EINTR and a step that timed out (rc 0) both loop, and the time left is computed again.
        if (rc < 0 && errno != EINTR)
            return false;
    }
}

// Shuts both directions down before closing, so the peer sees the connection end even if the
// descriptor is still referenced elsewhere.
void closeSocket(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// A connection under httplib's request parser, plain or TLS: reads through
// a buffer (the parser asks for one byte at a time) and never waits past the
// deadline of the request being read.
class DeadlineStream final : public httplib::Stream
{
public:
    // tls is null on a plain connection. The stream owns neither fd nor tls; serve keeps both
    // alive while the stream exists. listener is read on every wait, so a server that stops ends
    // the stream's waits.
    DeadlineStream(int fd, SSL *tls, const std::atomic<socket_t> &listener, int readTimeoutMs,
                   int writeTimeoutMs)
        : m_fd(fd), m_tls(tls), m_listener(listener), m_readTimeoutMs(readTimeoutMs),
          m_writeTimeoutMs(writeTimeoutMs)
    {}

    // The TLS handshake, within the first request's deadline.
    bool handshake()
    {
        // On the non-blocking socket SSL_accept returns with WANT_READ or WANT_WRITE until the
        // handshake is done. Each round waits through waitForTls, and its read waits are capped by
        // the deadline serve set before the call.
        for (;;) {
            const int rc = SSL_accept(m_tls);
            if (rc == 1)
                return true;
            if (!waitForTls(rc, m_readTimeoutMs))
                return false;
        }
    }

    // A default-constructed time_point means no deadline.
    void setDeadline(Clock::time_point deadline) { m_deadline = deadline; }
    void extendDeadline(Clock::time_point deadline)
    {
        // Only moves an existing deadline later. With none set, the request stays unbounded, and
        // an earlier time is ignored, so extending can never shorten a request's time.
        if (m_deadline != Clock::time_point{} && deadline > m_deadline)
            m_deadline = deadline;
    }
    // Bytes left from an earlier receive, such as the start of a pipelined next request; poll on
    // the socket would not show them, so serve checks this first.
    bool hasBuffered() const { return m_pos < m_end; }
    // Set only by wait, when a read wait fails at or after the deadline.
    bool expired() const { return m_expired; }

    bool is_readable() const override
    {
        // SSL_pending counts decrypted bytes inside OpenSSL that poll cannot see; only when
        // neither buffer holds data does it wait on the socket.
        return m_pos < m_end || (m_tls && SSL_pending(m_tls) > 0) || wait(POLLIN, m_readTimeoutMs, true);
    }
    // Write waits use only the write time-out; the request deadline bounds reading alone.
    bool is_writable() const override { return wait(POLLOUT, m_writeTimeoutMs, false); }

    ssize_t read(char *ptr, size_t size) override
    {
        // Refills only when the buffer is empty. A result of 0 (peer closed) or -1 (wait or
        // receive failed) goes straight to the parser.
        if (m_pos >= m_end) {
            const ssize_t n = receive();
            if (n <= 0)
                return n;
            m_pos = 0;
            m_end = size_t(n);
        }
        // With 4096 bytes buffered and the parser asking for 1 byte at a time, one receive serves
        // 4096 calls.
        const size_t n = std::min(size, m_end - m_pos);
        std::copy_n(m_buffer + m_pos, n, ptr);
        m_pos += n;
        return ssize_t(n);
    }

    using httplib::Stream::write;
    ssize_t write(const char *ptr, size_t size) override
    {
        if (!m_tls) {
            // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising
            // SIGPIPE.
            if (!wait(POLLOUT, m_writeTimeoutMs, false))
                return -1;
            return ::send(m_fd, ptr, size, MSG_NOSIGNAL);
        }
        // Capped at 1 MiB so the length fits SSL_write's int. Without partial-write mode,
        // SSL_write succeeds only for the whole chunk, and a retry after WANT_* must repeat the
        // same pointer and length, which this loop does. httplib writes any rest in further calls.
        const int chunk = int(std::min<size_t>(size, 1 << 20));
        for (;;) {
            const int rc = SSL_write(m_tls, ptr, chunk);
            if (rc > 0)
                return rc;
            if (!waitForTls(rc, m_writeTimeoutMs))
                return -1;
        }
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        addressOf(m_fd, false, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override { addressOf(m_fd, true, ip, port); }
    socket_t socket() const override { return m_fd; }

private:
    ssize_t receive()
    {
        if (!m_tls) {
            if (!wait(POLLIN, m_readTimeoutMs, true))
                return -1;
            // Receives up to a full buffer, whatever the parser asked for, so later reads are
            // served from memory.
            return ::recv(m_fd, m_buffer, sizeof m_buffer, 0);
        }
        for (;;) {
            const int rc = SSL_read(m_tls, m_buffer, int(sizeof m_buffer));
            if (rc > 0)
                return rc;
            // SSL_ERROR_ZERO_RETURN is the peer's close_notify, passed on as end of stream.
            if (SSL_get_error(m_tls, rc) == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (!waitForTls(rc, m_readTimeoutMs))
                return -1;
        }
    }

    // After a TLS call that could not finish: waits for what it needs.
    bool waitForTls(int rc, int timeoutMs) const
    {
        // Any error other than WANT_READ or WANT_WRITE fails the call without waiting.
        switch (SSL_get_error(m_tls, rc)) {
        case SSL_ERROR_WANT_READ: return wait(POLLIN, timeoutMs, true);
        case SSL_ERROR_WANT_WRITE: return wait(POLLOUT, timeoutMs, false);
        default: return false;
        }
    }

    // Waits up to the time-out, or the deadline of the request being read.
    bool wait(short events, int timeoutMs, bool reading) const
    {
        // Waits until the sooner of now plus the time-out and the deadline: with a 5000 ms read
        // time-out and the deadline 2 s away, it waits 2 s.
        auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        if (reading && m_deadline != Clock::time_point{} && m_deadline < until)
            until = m_deadline;
        if (waitFor(m_fd, events, until, m_listener))
            return true;
        // Only a failure at or past the deadline counts as expiry; a plain time-out, a socket
        // error or a stopping server leaves m_expired false.
        if (reading && m_deadline != Clock::time_point{} && Clock::now() >= m_deadline)
            m_expired = true;
        return false;
    }

    const int m_fd;
    SSL *const m_tls;
    const std::atomic<socket_t> &m_listener;
    const int m_readTimeoutMs;
    const int m_writeTimeoutMs;
    Clock::time_point m_deadline{};
    // Mutable because the const wait sets it.
    mutable bool m_expired = false;
    // Receives always ask for the whole buffer, so its size is also the largest read.
    char m_buffer[4096];
    size_t m_pos = 0;
    size_t m_end = 0;
};

// The stream the calling thread serves, while it serves one.
thread_local DeadlineStream *t_current = nullptr;

} // namespace

// httplib hands every accepted socket to its task queue. This one admits or
// refuses it right there, on the accepting thread, and queues the admitted
// ones for its own fixed set of threads.
class GuardedServer::Pool final : public httplib::TaskQueue
{
public:
    // Registers itself in m_pool and starts at least one worker, even when threads is 0 or
    // negative.
    explicit Pool(GuardedServer &server) : m_server(server)
    {
        m_server.m_pool = this;
        for (int i = 0; i < std::max(1, server.m_limits.threads); ++i)
            m_threads.emplace_back([this] { work(); });
    }
    // Clears m_pool only after shutdown, so a push that arrives meanwhile is refused by
    // m_stopping.
    ~Pool() override
    {
        shutdown();
        m_server.m_pool = nullptr;
    }

    // Runs httplib's job at once: it calls process_and_close_socket().
    void enqueue(std::function<void()> fn) override { fn(); }

    // Refuses when stopping or when maxQueued connections already wait: with maxQueued 1024, the
    // 1025th waiting connection is refused. The worker is woken after the lock is released.
    bool push(const Admitted &connection)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping || int(m_queue.size()) >= m_server.m_limits.maxQueued)
                return false;
            m_queue.push_back(connection);
        }
        m_wake.notify_one();
        return true;
    }

    // Runs once; a second call returns at the m_stopping check. Each worker returns after the
    // connection it is serving, and the queue is emptied only after all have joined, so no worker
    // can still take from it.
    void shutdown() override
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
        for (const Admitted &connection : m_queue) // never started: nobody will answer them
            m_server.finish(connection);
        m_queue.clear();
    }

private:
    // m_stopping is checked before the queue, so on stop the connections still queued are left for
    // shutdown to close.
    void work()
    {
        for (;;) {
            Admitted connection;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_stopping)
                    return;
                connection = m_queue.front();
                m_queue.pop_front();
            }
            // finish runs after every serve, including one that returned early, so each taken
            // connection releases its count and is closed exactly here.
            m_server.serve(connection);
            m_server.finish(connection);
        }
    }

    GuardedServer &m_server;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Admitted> m_queue;
    bool m_stopping = false;
};

// Replaces httplib's task queue factory, so listening creates a Pool. A non-empty certificate path
// makes TLS wanted; when any step of building the context fails, m_tls stays null and is_valid
// reports false.
GuardedServer::GuardedServer(WebGuardLimits limits, const QByteArray &certificateFile,
                             const QByteArray &keyFile)
    : m_limits(std::move(limits)), m_tlsWanted(!certificateFile.isEmpty()),
      m_perAddress(std::max(1, m_limits.perAddress), 0)
{
    // httplib calls this factory to get its task queue; the Pool then registers itself in m_pool.
    new_task_queue = [this] { return new Pool(*this); };
    if (!m_tlsWanted)
        return;
    m_tls = SSL_CTX_new(TLS_server_method());
    if (!m_tls)
        return;
    // Accepts TLS 1.2 and later, with compression and renegotiation turned off.
    SSL_CTX_set_min_proto_version(m_tls, TLS1_2_VERSION);
    SSL_CTX_set_options(m_tls, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // The key file is read as PEM, and SSL_CTX_check_private_key fails when the key does not match
    // the certificate.
    if (SSL_CTX_use_certificate_chain_file(m_tls, certificateFile.constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_tls, keyFile.constData(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(m_tls) != 1) {
        SSL_CTX_free(m_tls);
        m_tls = nullptr;
    }
}

GuardedServer::~GuardedServer()
{
    if (m_tls)
        SSL_CTX_free(m_tls);
}

bool GuardedServer::is_valid() const
{
    // True without TLS; with TLS only when the context was built.
    return !m_tlsWanted || m_tls;
}

void GuardedServer::setListenBacklog(int backlog)
{
    // Does nothing before the socket is bound, while svr_sock_ is still invalid.
    if (svr_sock_.load() != INVALID_SOCKET)
        ::listen(svr_sock_.load(), backlog); // on a listening socket: only the queue changes
}

// Runs on the accepting thread and must not block. True means the pool now owns the socket; false
// means refuse has already answered and closed it.
bool GuardedServer::process_and_close_socket(socket_t sock)
{
    Admitted connection{sock, peerOf(sock), false};
    // Exemption needs an exact address match with a listed proxy.
    const bool exempt =
        std::any_of(m_limits.exempt.cbegin(), m_limits.exempt.cend(),
                    [&connection](const QHostAddress &proxy) { return connection.peer.isEqual(proxy); });
    if (!exempt) {
        if (!m_perAddress.admit(connection.peer)) {
            refuse(sock, "over the limit per address");
            return false;
        }
        connection.counted = true;
    }
    // m_pool is null before listening creates the Pool. The per-address count is released here, so
    // a connection refused for lack of room does not hold its address's share.
    if (!m_pool || !m_pool->push(connection)) {
        if (connection.counted)
            m_perAddress.release(connection.peer);
        refuse(sock, "too many waiting for a thread");
        return false;
    }
    return true;
}

void GuardedServer::serve(const Admitted &connection)
{
    // A requestSeconds of 0 gives the empty time_point, so requests have no deadline.
    const auto deadlineFrom = [this](Clock::time_point start) {
        return m_limits.requestSeconds > 0 ? start + std::chrono::seconds(m_limits.requestSeconds)
                                           : Clock::time_point{};
    };
    // One SSL object per connection, freed by the unique_ptr when serve returns.
    std::unique_ptr<SSL, decltype(&SSL_free)> tls(m_tls ? SSL_new(m_tls) : nullptr, &SSL_free);
    if (m_tls) {
        // Never blocked inside OpenSSL: every wait is ours, with its deadline.
        ::fcntl(connection.fd, F_SETFL, ::fcntl(connection.fd, F_GETFL) | O_NONBLOCK);
        // On failure serve returns at once, and the pool's finish closes the socket.
        if (!tls || SSL_set_fd(tls.get(), connection.fd) != 1)
            return;
    }
    // Time-outs in milliseconds: read_timeout_sec_ 5 with read_timeout_usec_ 500000 gives 5500.
    DeadlineStream stream(connection.fd, tls.get(), svr_sock_,
                          int(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                          int(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
    // The first request's time runs from the moment a thread takes the
    // connection, a kept-alive connection's next one from its first byte.
    const auto taken = Clock::now();
    stream.setDeadline(deadlineFrom(taken));
    // A failed handshake counts as expired only when it ran past the first request's deadline.
    if (tls && !stream.handshake()) {
        if (stream.expired())
            m_expired.fetch_add(1);
        return;
    }
    t_current = &stream;
    const auto unset = qScopeGuard([] { t_current = nullptr; });
    // A keep_alive_max_count_ of 0 still serves one request.
    const size_t requests = std::max<size_t>(1, keep_alive_max_count_);
    for (size_t i = 0; i < requests; ++i) {
        // The next request starts when bytes are already buffered, TLS holds decrypted data, or
        // the socket becomes readable within the keep-alive time-out; otherwise the idle
        // connection ends.
        if (!stream.hasBuffered() && !(tls && SSL_pending(tls.get()) > 0) &&
            !waitForRequest(connection.fd, Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_)))
            break;
        // After the first request, the deadline runs from when waitForRequest saw data, not from
        // when the previous answer was sent.
        stream.setDeadline(deadlineFrom(i == 0 ? taken : Clock::now()));
        bool closed = false;
        // Marks the last allowed request as closing, so httplib answers it with the connection
        // closed.
        const bool ok = process_request(stream, i + 1 == requests, closed, nullptr);
        // An expired request ends the connection even when httplib reported success, since the
        // rest of its bytes may still be in flight.
        if (stream.expired()) {
            m_expired.fetch_add(1);
            qCInfo(lcWeb).noquote() << "request from" << connection.peer.toString() << "not complete after"
                                    << m_limits.requestSeconds << "s; connection closed";
            break;
        }
        if (!ok || closed)
            break;
    }
    if (tls)
        SSL_shutdown(tls.get()); // our close_notify; the peer's is not waited for
}

void GuardedServer::extendRequestDeadline(int seconds)
{
    // Affects only the stream served by the calling thread; on any other thread it does nothing.
    if (t_current)
        t_current->extendDeadline(Clock::now() + std::chrono::seconds(seconds));
}

bool GuardedServer::discardRequestBody(size_t bytes)
{
    // Reads through the current stream, so its buffered bytes come first and the time-outs and
    // deadline still apply. Zero bytes returns true at once.
    if (!t_current)
        return false;
    char sink[4096];
    while (bytes > 0) {
        const ssize_t n = t_current->read(sink, std::min(bytes, sizeof sink));
        if (n <= 0)
            return false;
        bytes -= size_t(n);
    }
    return true;
}

void GuardedServer::finish(const Admitted &connection)
{
    // Releases the address count only for a connection that took one, that is, one not exempt.
    if (connection.counted)
        m_perAddress.release(connection.peer);
    closeSocket(connection.fd);
}

bool GuardedServer::waitForRequest(socket_t sock, Clock::time_point until) const
{
    // Ends early when the server stops, like every other wait.
    return waitFor(sock, POLLIN, until, svr_sock_);
}

void GuardedServer::refuse(socket_t sock, const char *why)
{
    static const char answer[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
                                 "Content-Length: 5\r\nConnection: close\r\nRetry-After: 5\r\n\r\nbusy\n";
    // Never waits: a refused connection must not hold the accepting thread.
    ::send(sock, answer, sizeof answer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    closeSocket(sock);
    // The count includes this refusal.
    const qint64 refused = m_refused.fetch_add(1) + 1;
    // Whole seconds of the steady clock, used only to space the warnings apart.
    const qint64 now =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
    qint64 last = m_lastReport.load();
    // Logs at most one warning per second across all threads: only the thread whose exchange moves
    // m_lastReport forward logs, and the others that second are still counted in m_refused.
    if (now > last && m_lastReport.compare_exchange_strong(last, now))
        qCWarning(lcWeb).noquote() << "web connection refused," << why << "(" << refused << "refused so far)";
}

} // namespace kolvar::server
