#pragma once

// The integration API: the distributor's back office puts its data in and
// takes orders out over HTTP and JSON, with a bearer key per program
// (storage/apikeys.h). Served on the web host and, with --api-port, on a
// listener of its own.

#include <QList>
#include <QString>

#include <memory>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kolvar::server {

class Database;

struct ApiLimits {
    qint64 maxBodyBytes = qint64(256) * 1024 * 1024; // an uploaded file
    int callsPerMinute = 120;                        // per key, in bursts of up to a minute's worth
    // How long an authenticated upload may take in whole; the time-out
    // between reads still applies.
    int uploadSeconds = 3600;
};

struct ApiRoute {
    QString method; // "GET", "POST"
    QString path;   // as docs/openapi.yaml writes it: "/api/v1/import/{kind}"
    QString scope;  // the key's scope it needs
};

// Every route registerRoutes() adds.
QList<ApiRoute> integrationApiRoutes();

class IntegrationApi
{
public:
    IntegrationApi(Database &db, ApiLimits limits);
    ~IntegrationApi();
    IntegrationApi(const IntegrationApi &) = delete;
    IntegrationApi &operator=(const IntegrationApi &) = delete;

    void registerRoutes(httplib::Server &http);
    const ApiLimits &limits() const;

    static bool isApiPath(const std::string &path);
    // For the host's error handler: an answer httplib made itself (no
    // route, a body over its limit) under /api/ gets a JSON body.
    static void completeUnrouted(const httplib::Request &req, httplib::Response &res);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kolvar::server
