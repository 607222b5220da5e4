#pragma once
// Keys delivered to a window as the platform's keyboard driver delivers them, but stamped with
// a time the test chooses. The program tells a scanner from a person by the gaps between key
// times; a test that stamps its keys itself keeps those gaps when the machine is so busy that
// the test process stalls between two keys.
#include <QString>
#include <Qt>

class QWindow;

namespace testsupport {

// The window system's clock: what it stamps on keys it delivers without a chosen time
// (QTest's keys sent to a QWindow among them).
[[nodiscard]] ulong windowSystemTime();

// A key pressed and released at `timestamp`, with its modifiers pressed before and released
// after, as QTest::keyClick on a window sends them; the events are handled before it returns.
void keyClickAt(QWindow* window, ulong timestamp, Qt::Key key, const QString& text = {},
                Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace testsupport
