// The web host's request handling without sockets: httplib's own request
// parsing (request line, headers, query, url-encoded and multipart bodies,
// chunked transfer) feeding the account request form and the payment page's
// readers, and the pages they render. A value from the request must never
// reach a page unescaped.
#include "fuzzcheck.h"

#include <web/webforms.h>
#include <web/webpages.h>

#include <httplib.h>

#include <cstring>

using namespace kolvar::server;

namespace {

// The request bytes as a connection; answers go nowhere.
class InputStream : public httplib::Stream
{
public:
    InputStream(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override
    {
        const size_t n = std::min(size, m_size - m_pos);
        if (n)
            std::memcpy(ptr, m_data + m_pos, n);
        m_pos += n;
        return ssize_t(n);
    }
    ssize_t write(const char *, size_t size) override { return ssize_t(size); }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = "127.0.0.1";
        port = 8080;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The page's own markup may contain any short text ("<s" in "<span"), so a
// value counts as injected when it occurs more often than in the same page
// rendered with a harmless placeholder instead of the request's values.
void checkEscaped(const QString &page, const QString &reference, const QString &value)
{
    if (value.contains(u'<') || value.contains(u'"'))
        FUZZ_CHECK(page.count(value) <= reference.count(value));
}

// Empty stays empty: some pages lay out differently without a value.
QString placeholder(const QString &value)
{
    return value.isEmpty() ? QString() : QStringLiteral("X");
}

class Host : public httplib::Server
{
public:
    Host()
    {
        set_payload_max_length(64 * 1024);
        Get("/formmailgonder.aspx", [](const httplib::Request &req, httplib::Response &) {
            const QString id = web::formValue(req, "id");
            if (id.size() <= 200)
                checkEscaped(web::requestForm(id, {}, {}), web::requestForm(placeholder(id), {}, {}), id);
        });
        Post("/formmailgonder.aspx", [](const httplib::Request &req, httplib::Response &) {
            const web::AccountRequestForm form = web::readAccountRequestForm(req);
            FUZZ_CHECK(form.values.size() == web::requestFormFields().size());
            const QString page = web::requestForm(form.machineId, form.values, form.errors);
            QList<QPair<QString, QString>> placeholders = form.values;
            for (auto &v : placeholders)
                v.second = placeholder(v.second);
            const QString reference =
                web::requestForm(placeholder(form.machineId), placeholders, form.errors);
            for (const auto &v : form.values)
                checkEscaped(page, reference, v.second);
            checkEscaped(page, reference, form.machineId);
        });
        const httplib::Server::Handler paymentGet = [](const httplib::Request &req, httplib::Response &) {
            const web::PaymentQuery q = web::readPaymentQuery(req);
            if (!q.valid)
                return;
            const QString page = web::paymentForm(q.carino, q.firm, q.balance, QStringLiteral("Test"), {});
            const QString reference = web::paymentForm(placeholder(q.carino), placeholder(q.firm),
                                                       placeholder(q.balance), QStringLiteral("Test"), {});
            for (const QString &v : {q.carino, q.firm, q.balance})
                checkEscaped(page, reference, v);
        };
        const httplib::Server::Handler paymentPost = [](const httplib::Request &req, httplib::Response &) {
            const web::PaymentForm form = web::readPaymentForm(req);
            if (form.errors.isEmpty()) { // only a form fit to charge gets this far
                FUZZ_CHECK(form.carino > 0);
                FUZZ_CHECK(form.payment.amount > 0 && form.payment.amount <= 10'000'000);
                FUZZ_CHECK(cardNumberLooksValid(form.payment.cardNumber));
                FUZZ_CHECK(form.payment.cvv.size() == 3 || form.payment.cvv.size() == 4);
            }
            const QString page = web::paymentForm(form.carinoText.left(20), form.firm, form.balance,
                                                  QStringLiteral("Test"), form.errors);
            const QString reference =
                web::paymentForm(placeholder(form.carinoText.left(20)), placeholder(form.firm),
                                 placeholder(form.balance), QStringLiteral("Test"), form.errors);
            for (const QString &v : {form.carinoText.left(20), form.firm, form.balance})
                checkEscaped(page, reference, v);
        };
        for (const char *path : {"//nirvokart.html", "/nirvokart.html"}) {
            Get(path, paymentGet);
            Post(path, paymentPost);
        }
    }

    void feed(InputStream &in)
    {
        // A kept-alive connection carries several requests.
        bool closed = false;
        for (int i = 0; i < 4 && !closed && !in.atEnd(); ++i)
            process_request(in, false, closed, nullptr);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Host host;
    InputStream in(data, size);
    host.feed(in);
    return 0;
}
