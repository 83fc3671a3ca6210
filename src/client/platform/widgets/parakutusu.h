#pragma once

#include <QLineEdit>

namespace kolvar {

// A box for an amount: shows its value with "#,###,##0.00" in the user's
// locale. Read only unless made writable; a typed text that reads as a
// number becomes the value, and leaving the box writes the value back in
// the display format.
class ParaKutusu : public QLineEdit
{
    Q_OBJECT
public:
    explicit ParaKutusu(QWidget *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    // The user typed a value other than the one last set.
    bool elleDegisti() const { return m_value != m_verilen; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void metniOku(const QString &text);

    double m_value = 0;
    double m_verilen = 0;
};

} // namespace kolvar
