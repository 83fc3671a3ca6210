// The request codec against the real method catalogue. The first byte picks
// what the rest is fed to: a whole request, a whole response of some method,
// or a single value of one parameter kind (objects of each class included).
// Whatever decodes must encode to a text that decodes to the same encoding.
#include "fuzzcheck.h"

#include <remote/methodcatalogue.h>
#include <wire/jsonreader.h>
#include <wire/jsonwriter.h>
#include <wire/message.h>

#include <vector>

using namespace kolvar;

namespace {

// Every distinct parameter or result kind of the catalogue, with its class.
const std::vector<ParamDef> &kinds()
{
    // The list is built once, on the first call. Entries are unique by kind plus class name, with
    // a null class compared as an empty string.
    static const std::vector<ParamDef> all = [] {
        std::vector<ParamDef> out;
        auto add = [&](ValueKind kind, const char *cls) {
            for (const ParamDef &p : out)
                if (p.kind == kind &&
                    QByteArrayView(p.className ? p.className : "") == QByteArrayView(cls ? cls : ""))
                    return;
            out.push_back({"", kind, cls, false});
        };
        // Result kinds go in alongside parameter kinds, so value fuzzing also covers what only
        // responses carry.
        for (const MethodDef &m : methodCatalogue()) {
            for (const ParamDef &p : m.parameters())
                add(p.kind, p.className);
            add(m.result, m.resultClass);
        }
        return out;
    }();
    return all;
}

// The second encoding is compared with the first encoding, not with the fuzz input. Only a stable
// re-encoded form is required, whatever spacing or order the input had.
void requestRoundTrip(QByteArrayView json)
{
    const DecodedRequest d = decodeRequest(json);
    if (!d.ok()) {
        // A refused request must say why.
        FUZZ_CHECK(!d.error.isEmpty());
        return;
    }
    FUZZ_CHECK(d.method);
    const Request &r = *d.request;
    FUZZ_CHECK(r.params.size() == d.method->inputCount());
    const QByteArray first = encodeRequest(*d.method, r.id, r.session, r.params, r.key);
    const DecodedRequest again = decodeRequest(first);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.method == d.method);
    const Request &r2 = *again.request;
    FUZZ_CHECK(r2.id == r.id && r2.session == r.session && r2.key == r.key);
    // Parameters are compared through their encoding rather than value by value.
    FUZZ_CHECK(encodeRequest(*d.method, r2.id, r2.session, r2.params, r2.key) == first);
}

void responseRoundTrip(const MethodDef &method, QByteArrayView json)
{
    QString error;
    const auto response = decodeResponse(method, json, &error);
    if (!response)
        return;
    // Error responses are re-encoded through encodeError and the others through encodeResponse, so
    // both shapes take the round trip.
    const QByteArray first = response->isError
                                 ? encodeError(response->id, response->errorClass, response->errorMessage)
                                 : encodeResponse(method, *response);
    const auto again = decodeResponse(method, first, &error);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->isError == response->isError);
    FUZZ_CHECK(again->results.size() == response->results.size());
    const QByteArray second = again->isError ? encodeError(again->id, again->errorClass, again->errorMessage)
                                             : encodeResponse(method, *again);
    FUZZ_CHECK(second == first);
}

void valueRoundTrip(const ParamDef &kind, QByteArrayView json)
{
    JsonReader in(json);
    QString error;
    const auto value = readWireValue(in, kind.kind, kind.className, &error);
    if (!value)
        return;
    auto encode = [&](const WireValue &v) {
        JsonWriter out;
        // Each encoding starts its counter at 1. The two passes then hand out the same numbers,
        // and their texts can be compared byte for byte.
        int nextId = 1;
        writeWireValue(out, kind.kind, v, nextId);
        return out.take();
    };
    const QByteArray first = encode(*value);
    JsonReader in2(first);
    const auto again = readWireValue(in2, kind.kind, kind.className, &error);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(encode(*again) == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Two leading bytes are needed. data[0] % 3 picks the mode, and data[1] picks the method or
    // kind by modulo. For example, 5, 200 with seven kinds gives value mode with kind 4.
    if (size < 2)
        return 0;
    const QByteArrayView json(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const auto catalogue = methodCatalogue();
    switch (data[0] % 3) {
    case 0: requestRoundTrip(json); break;
    case 1: responseRoundTrip(catalogue[data[1] % catalogue.size()], json); break;
    default: valueRoundTrip(kinds()[data[1] % kinds().size()], json); break;
    }
    return 0;
}
