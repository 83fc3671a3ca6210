/*
 * Keeps an amount as a double beside its text. setValue formats the value and records it as the
 * given one, each edit is parsed into the value without reformatting, and leaving a writable box
 * rewrites the text from the value.
 */
#include "parakutusu.h"

#include <format/numberformat.h>

#include <QDoubleValidator>
#include <QLocale>

#include <cmath>

namespace kolvar {

namespace {

const QString &tutarBicimi()
{
    static const QString bicim = kAmountFormat;
    return bicim;
}

} // namespace

ParaKutusu::ParaKutusu(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *dogrulayici = new QDoubleValidator(0, 999999999.99, 2, this);
    dogrulayici->setNotation(QDoubleValidator::StandardNotation);
    setValidator(dogrulayici);
    connect(this, &QLineEdit::textEdited, this, &ParaKutusu::metniOku);
    setValue(0);
}

void ParaKutusu::setValue(double value)
{
    m_value = value;
    m_verilen = value;
    setText(formatNumber(value, tutarBicimi()));
}

void ParaKutusu::metniOku(const QString &text)
{
    // Clearing the box means zero rather than keeping the last number.
    if (text.trimmed().isEmpty()) {
        m_value = 0;
        return;
    }
    bool ok = false;
    const double v = QLocale().toDouble(text, &ok);
    // Text that does not parse, such as a half-typed number, leaves the previous value in place.
    if (ok && std::isfinite(v))
        m_value = v;
}

void ParaKutusu::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (!isReadOnly())
        setText(formatNumber(m_value, tutarBicimi()));
}

} // namespace kolvar
