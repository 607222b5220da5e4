#pragma once
// A person bringing a window to the front: shown if it is not, clicked, and looked at until
// the window system says it is active. The program's own windows give the keyboard back by
// themselves when they close; a test calls this only where a person would click.
class QWidget;

namespace testsupport {

// True once the window is active.
[[nodiscard]] bool clickToFront(QWidget& window);

} // namespace testsupport
