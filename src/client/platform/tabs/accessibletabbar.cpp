/*
 * Gives accessibility tools a view of WrappingTabBar that matches its wrapped rows. factory
 * answers Qt's lookup for a WrappingTabBar with AccessibleWrappingTabBar. That interface creates
 * an AccessibleTab for an index the first time it is asked, registers it, and caches its Id by
 * index until the destructor unregisters it. An AccessibleTab holds only a guarded bar pointer and
 * an index, and asks the bar live for text, state and wrappedTabRect, so it always reflects the
 * current placement. installWrappingTabBarAccessibility registers the factory once per process.
 */
#include "accessibletabbar.h"

#include "wrappingtabbar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace kolvar {

namespace {

// One tab: a child of the bar's interface without an object of its own.
class AccessibleTab : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    AccessibleTab(WrappingTabBar *bar, int index) : m_bar(bar), m_index(index) {}

    // The QPointer turns null when the bar is destroyed, which makes the tab invalid. A negative
    // index never gets here because child() rejects it.
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    // The tab has no QObject, so the toolkit cannot find it by object; the bar interface's child()
    // is the only way to reach it.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_bar); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        // Mnemonic ampersands are stripped, so "&Stok" is read out as "Stok".
        case QAccessible::Name: return m_bar->tabText(m_index).remove(u'&');
        case QAccessible::Description: return m_bar->tabToolTip(m_index);
        default: return {};
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_index == m_bar->currentIndex();
        // A tab reports focus only when it is the current tab and the bar itself has focus. It is
        // invisible when either the tab or the whole bar is hidden.
        s.focused = s.selected && m_bar->hasFocus();
        s.disabled = !m_bar->isTabEnabled(m_index);
        s.invisible = !m_bar->isTabVisible(m_index) || !m_bar->isVisible();
        return s;
    }

    QRect rect() const override
    {
        if (!isValid() || !m_bar->isVisible())
            return {};
        const QRect r = m_bar->wrappedTabRect(m_index);
        // Accessibility rectangles are in screen coordinates. An empty wrapped rect, as for a
        // hidden tab, stays empty rather than becoming a zero-size box at a mapped point.
        return r.isEmpty() ? QRect() : QRect(m_bar->mapToGlobal(r.topLeft()), r.size());
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // Only the action interface is offered; every other interface type gets null.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // Pressing only selects an enabled tab, the same rule the mouse press follows.
        if (isValid() && name == pressAction() && m_bar->isTabEnabled(m_index))
            m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<WrappingTabBar> m_bar;
    int m_index;
};

class AccessibleWrappingTabBar : public QAccessibleWidget
{
public:
    explicit AccessibleWrappingTabBar(WrappingTabBar *bar) : QAccessibleWidget(bar, QAccessible::PageTabList)
    {}

    ~AccessibleWrappingTabBar() override
    {
        // Deleting through the registry frees each cached AccessibleTab along with its Id.
        for (const QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return bar()->count(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= bar()->count())
            return nullptr;
        // The cached Id is reused, so the same index always returns the same interface. Because
        // the cache is keyed by index, after tabs are removed or moved an index's interface
        // describes whichever tab now has that index.
        if (const auto it = m_tabs.constFind(index); it != m_tabs.cend())
            return QAccessible::accessibleInterface(*it);
        auto *tab = new AccessibleTab(bar(), index);
        // The registry keeps the new tab until the destructor deletes it.
        m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }

    // Only tabs already created through child() are in the cache; any other interface gives -1.
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it) {
            if (QAccessible::accessibleInterface(*it) == child)
                return it.key();
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Qt passes screen coordinates, so they are mapped into the bar first. A miss gives -1,
        // which child() turns into null.
        return child(bar()->wrappedTabAt(bar()->mapFromGlobal(QPoint(x, y))));
    }

    QString text(QAccessible::Text t) const override
    {
        // The list is named after its current tab, like the toolkit's own.
        if (t == QAccessible::Name && bar()->currentIndex() >= 0)
            return bar()->tabText(bar()->currentIndex()).remove(u'&');
        return QAccessibleWidget::text(t);
    }

private:
    WrappingTabBar *bar() const { return static_cast<WrappingTabBar *>(widget()); }

    mutable QHash<int, QAccessible::Id> m_tabs;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String(WrappingTabBar::staticMetaObject.className()))
        return new AccessibleWrappingTabBar(static_cast<WrappingTabBar *>(object));
    return nullptr;
}

} // namespace

void installWrappingTabBarAccessibility()
{
    // The lambda in the static initialiser runs once, so later calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace kolvar
