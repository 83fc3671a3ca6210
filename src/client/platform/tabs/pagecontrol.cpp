#include "pagecontrol.h"

#include "wrappingtabbar.h"

namespace kolvar {

PageControl::PageControl(QWidget *parent) : QTabWidget(parent), m_bar(new WrappingTabBar(this))
{
    // Before any tab is added: the widget keeps the bar it started with.
    setTabBar(m_bar);
    // Tabs keep their own width: the bar places them in rows itself.
    m_bar->setExpanding(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
}

} // namespace kolvar
