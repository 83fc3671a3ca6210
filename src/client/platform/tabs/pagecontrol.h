#pragma once

#include <QTabWidget>

namespace kolvar {

class WrappingTabBar;

// A page control with tab sheets: a QTabWidget whose tabs wrap onto further
// rows instead of scrolling out of view.
class PageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit PageControl(QWidget *parent = nullptr);

    WrappingTabBar *wrappingTabBar() const { return m_bar; }

private:
    WrappingTabBar *m_bar;
};

} // namespace kolvar
