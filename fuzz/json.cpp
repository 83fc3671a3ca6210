// The pull reader: walking token by token, reading the whole value and
// skipping it must agree on whether the text is valid, and every string it
// hands out must decode within its announced bound.
#include "fuzzcheck.h"

#include <wire/jsonreader.h>

#include <QJsonDocument>

#include <vector>

using namespace kolvar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));

    JsonReader walker(text);
    bool walkedOk = false;
    std::vector<char16_t> buffer;
    for (int steps = 0;; ++steps) {
        FUZZ_CHECK(steps <= qsizetype(size) + 2); // every token eats input
        const auto token = walker.next();
        if (token == JsonReader::Token::Error)
            break;
        if (token == JsonReader::Token::End) {
            walkedOk = true;
            FUZZ_CHECK(walker.next() == JsonReader::Token::End || walker.hasError());
            break;
        }
        FUZZ_CHECK(walker.depth() <= JsonReader::DefaultMaxDepth);
        if (token == JsonReader::Token::Key || token == JsonReader::Token::String) {
            buffer.resize(size_t(walker.stringUtf16Bound()));
            const qsizetype n = walker.decodeString(buffer.data());
            FUZZ_CHECK(n <= walker.stringUtf16Bound());
            FUZZ_CHECK(walker.string().size() == n);
        }
    }

    JsonReader reader(text);
    const QJsonValue value = reader.readValue();
    const bool readOk = !value.isUndefined() && reader.next() == JsonReader::Token::End;
    FUZZ_CHECK(readOk == walkedOk);

    JsonReader skipper(text);
    const bool skipOk = skipper.skipValue() && skipper.next() == JsonReader::Token::End;
    FUZZ_CHECK(skipOk == walkedOk);

    // What the strict reader accepts, Qt's own parser accepts too.
    if (walkedOk && (value.isObject() || value.isArray())) {
        QJsonParseError error;
        QJsonDocument::fromJson(text.toByteArray(), &error);
        FUZZ_CHECK(error.error == QJsonParseError::NoError);
    }
    return 0;
}
