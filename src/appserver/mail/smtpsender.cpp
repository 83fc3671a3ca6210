/*
 * Sends one prepared message to an SMTP relay through libcurl's easy interface and reports what
 * the relay said. readBody feeds the message to the upload from an Upload cursor. watchReplies
 * collects the server's reply lines from the verbose debug stream into Replies. sendSmtp wires
 * both in, performs the transfer and builds the SmtpResult from the outcome and those lines.
 */
#include "smtpsender.h"

#include "mailtext.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace kolvar::server {

namespace {

struct Upload {
    const QByteArray *data;
    qsizetype offset = 0;
};

size_t readBody(char *buffer, size_t size, size_t count, void *user)
{
    auto *u = static_cast<Upload *>(user);
    // Copies as much as both the space curl offers and the bytes left allow; once the offset
    // reaches the end it returns 0, which ends the upload.
    const size_t n = std::min(size * count, size_t(u->data->size() - u->offset));
    std::memcpy(buffer, u->data->constData() + u->offset, n);
    u->offset += qsizetype(n);
    return n;
}

struct Replies {
    QString last;    // the relay's last reply line
    QString refusal; // its last 4xx/5xx line: what a refused mail is stored with
};

int watchReplies(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    // In SMTP the incoming header data are the relay's reply lines; all other debug data,
    // including what curl sends, are ignored.
    if (type == CURLINFO_HEADER_IN) {
        auto *r = static_cast<Replies *>(user);
        const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
        if (!line.isEmpty())
            r->last = line;
        if (line.startsWith(u'4') || line.startsWith(u'5'))
            r->refusal = line;
    }
    return 0;
}

} // namespace

SmtpResult sendSmtp(const SmtpSettings &settings, const QString &to, const QByteArray &message)
{
    static std::once_flag once;
    // curl_global_init runs once per process, before the first handle, even when several threads
    // send.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    SmtpResult result;
    CURL *curl = curl_easy_init();
    if (!curl) {
        result.answer = QStringLiteral("libcurl could not start");
        return result;
    }
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(settings.host).arg(settings.port).toUtf8();
    const QByteArray from = "<" + cleanAddress(settings.from).toUtf8() + ">";
    // Both addresses pass through cleanAddress, so CR, LF or angle brackets in them cannot alter
    // the SMTP commands.
    const QByteArray rcpt = "<" + cleanAddress(to).toUtf8() + ">";
    const QByteArray user = settings.user.toUtf8(), password = settings.password.toUtf8();
    curl_slist *recipients = curl_slist_append(nullptr, rcpt.constData());
    Upload upload{&message};
    Replies replies;
    char error[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(settings.timeoutSeconds));
    // The whole transfer may take four times the connect timeout: 120 s with the default of 30.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(settings.timeoutSeconds) * 4);
    // Without signals, timeouts do not depend on SIGALRM, which libcurl requires when it is used
    // from several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L); // for the reply lines only
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, watchReplies);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &replies);
    if (settings.startTls)
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (!settings.user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }

    const CURLcode rc = curl_easy_perform(curl);
    result.sent = rc == CURLE_OK;
    if (result.sent) {
        result.answer = replies.last;
    } else {
        const QString why = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
        // A refusal keeps the relay's own 4xx/5xx line first and puts curl's reason after it in
        // parentheses; without a refusal line the answer is curl's reason alone.
        result.answer = replies.refusal.isEmpty() ? why : replies.refusal + QStringLiteral(" (") + why + u')';
    }
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    return result;
}

} // namespace kolvar::server
