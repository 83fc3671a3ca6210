/*
 * Keeps one method body and one inline flag per catalogue entry, indexed by the entry's offset in
 * methodCatalogue(), so a MethodDef pointer finds its slot by pointer subtraction. set() wraps
 * each body so it fills an unset context method, and setInline() requires that body to exist.
 */
#include "methodregistry.h"

#include <QtGlobal>

namespace kolvar::server {

MethodRegistry::MethodRegistry()
{
    // Both lists get one empty slot per catalogue entry up front, so the index arithmetic below
    // always lands in range.
    m_bodies.resize(qsizetype(methodCatalogue().size()));
    m_inline.resize(m_bodies.size());
}

void MethodRegistry::set(const char *name, MethodBody body)
{
    const MethodDef *method = findMethod(QString::fromLatin1(name));
    Q_ASSERT_X(method, "MethodRegistry::set", name);
    // Release builds skip the assert, so an unknown name still stops the process here instead of
    // indexing with a null pointer.
    if (!method)
        qFatal("MethodRegistry::set: %s is not a catalogue method", name);
    // Bodies read their inputs by the names of the method they serve, also
    // when a caller (a test) leaves the context's method unset.
    m_inline[method - methodCatalogue().data()] = false;
    m_bodies[method - methodCatalogue().data()] =
        [method, body = std::move(body)](CallContext &call, const QList<WireValue> &inputs) {
            if (!call.method)
                call.method = method;
            return body(call, inputs);
        };
}

const MethodBody *MethodRegistry::body(const MethodDef *method) const
{
    const auto catalogue = methodCatalogue();
    // Pointers outside the catalogue array, including null, answer nullptr instead of producing an
    // out-of-range index.
    if (!method || method < catalogue.data() || method >= catalogue.data() + catalogue.size())
        return nullptr;
    const MethodBody &found = m_bodies[method - catalogue.data()];
    // An empty std::function means no body was set for that slot.
    return found ? &found : nullptr;
}

void MethodRegistry::setInline(const char *name)
{
    const MethodDef *method = findMethod(QString::fromLatin1(name));
    if (!method || !body(method))
        qFatal("MethodRegistry::setInline: %s has no body", name);
    m_inline[method - methodCatalogue().data()] = true;
}

bool MethodRegistry::runsInline(const MethodDef *method) const
{
    return body(method) && m_inline[method - methodCatalogue().data()];
}

} // namespace kolvar::server
