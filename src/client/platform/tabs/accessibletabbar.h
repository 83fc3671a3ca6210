#pragma once

namespace kolvar {

// Lets accessibility tools (screen readers, UI automation) find the tabs of
// a WrappingTabBar where they are drawn: the toolkit's own description of a
// tab bar reports every tab in one row. Installed once; further calls do
// nothing.
void installWrappingTabBarAccessibility();

} // namespace kolvar
