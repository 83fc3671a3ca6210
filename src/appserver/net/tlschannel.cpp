/*
 * Loads a shared server certificate and key into an OpenSSL context, and runs one connection's TLS
 * through a pair of memory BIOs. Ciphertext from the socket goes into receive(), which drives the
 * handshake and yields plaintext. send() and shutdown() only queue records, and takeOutgoing()
 * must then be called to get the bytes the loop writes. After the first failure, a channel keeps
 * its error and refuses further work.
 */
#include "tlschannel.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace kolvar::server {

namespace {

// Drains OpenSSL's per-thread error queue, so the callers clear it before each operation to keep
// stale reasons out of the message.
QString lastOpenSslError()
{
    QStringList reasons;
    while (const unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        reasons << QString::fromLatin1(text);
    }
    return reasons.isEmpty() ? QStringLiteral("unknown TLS error") : reasons.join(QStringLiteral("; "));
}

} // namespace

std::shared_ptr<TlsContext> TlsContext::load(const QString &certificateFile, const QString &keyFile,
                                             QString *error)
{
    // Opening each file first gives a plain "cannot read" message instead of an OpenSSL reason
    // string.
    for (const QString &file : {certificateFile, keyFile}) {
        if (!QFile(file).open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(file);
            return nullptr;
        }
    }
    ERR_clear_error();
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        *error = lastOpenSslError();
        return nullptr;
    }
    // Wrapping the context at once means every failure return below frees it through ~TlsContext.
    std::shared_ptr<TlsContext> context(new TlsContext(ctx));
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    const QByteArray cert = QFile::encodeName(certificateFile);
    const QByteArray key = QFile::encodeName(keyFile);
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.constData()) != 1) {
        *error = QStringLiteral("certificate %1: %2").arg(certificateFile, lastOpenSslError());
        return nullptr;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, key.constData(), SSL_FILETYPE_PEM) != 1) {
        *error = QStringLiteral("private key %1: %2").arg(keyFile, lastOpenSslError());
        return nullptr;
    }
    if (SSL_CTX_check_private_key(ctx) != 1) {
        *error = QStringLiteral("the key in %1 does not belong to the certificate in %2")
                     .arg(keyFile, certificateFile);
        return nullptr;
    }
    return context;
}

TlsContext::~TlsContext()
{
    SSL_CTX_free(m_ctx);
}

TlsChannel::TlsChannel(const std::shared_ptr<TlsContext> &context) : m_context(context)
{
    m_ssl = SSL_new(context->handle());
    Q_CHECK_PTR(m_ssl);
    // SSL_set_bio hands both memory BIOs to the SSL object, so SSL_free in the destructor releases
    // them too.
    SSL_set_bio(m_ssl, BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
    SSL_set_accept_state(m_ssl);
}

TlsChannel::~TlsChannel()
{
    SSL_free(m_ssl);
}

bool TlsChannel::receive(QByteArrayView cipher, QByteArray *plain)
{
    // A channel that failed once stays failed: each later call returns false without touching
    // OpenSSL.
    if (!m_error.isEmpty())
        return false;
    if (!cipher.isEmpty() &&
        BIO_write(SSL_get_rbio(m_ssl), cipher.data(), int(cipher.size())) != cipher.size()) {
        m_error = QStringLiteral("out of memory");
        return false;
    }
    m_received = m_received || !cipher.isEmpty();
    ERR_clear_error();
    char buffer[16 * 1024];
    // Reads until OpenSSL needs more input. WANT_WRITE is success too, because handshake replies
    // are already waiting in the write BIO for takeOutgoing().
    for (;;) {
        const int n = SSL_read(m_ssl, buffer, int(sizeof buffer));
        if (n > 0) {
            plain->append(buffer, n);
            continue;
        }
        switch (SSL_get_error(m_ssl, n)) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE: return true;
        // The peer sent close_notify. This is reported through peerClosed(), not as a failure.
        case SSL_ERROR_ZERO_RETURN: m_peerClosed = true; return true;
        default: m_error = lastOpenSslError(); return false;
        }
    }
}

bool TlsChannel::send(QByteArrayView plain)
{
    if (!isEstablished() || !m_error.isEmpty())
        return false;
    // Memory BIOs take everything, so a write is never partial.
    ERR_clear_error();
    if (!plain.isEmpty() && SSL_write(m_ssl, plain.data(), int(plain.size())) != plain.size()) {
        m_error = lastOpenSslError();
        return false;
    }
    return true;
}

void TlsChannel::shutdown()
{
    // SSL_shutdown only queues close_notify in the write BIO, so the caller must still send
    // takeOutgoing().
    if (isEstablished() && m_error.isEmpty()) {
        ERR_clear_error();
        SSL_shutdown(m_ssl);
    }
}

QByteArray TlsChannel::takeOutgoing()
{
    BIO *out = SSL_get_wbio(m_ssl);
    QByteArray bytes(qsizetype(BIO_ctrl_pending(out)), Qt::Uninitialized);
    // BIO_read's result is clamped at zero, so a failed read yields an empty array rather than a
    // negative size.
    if (!bytes.isEmpty())
        bytes.resize(qMax(0, BIO_read(out, bytes.data(), int(bytes.size()))));
    return bytes;
}

bool TlsChannel::isEstablished() const
{
    return SSL_is_init_finished(m_ssl);
}

bool TlsChannel::resumed() const
{
    return SSL_session_reused(m_ssl) == 1;
}

} // namespace kolvar::server
