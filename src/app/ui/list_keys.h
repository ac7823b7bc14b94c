// Keys of the tickable lists beyond what the view does itself.
#pragma once

#include <functional>

class QAbstractItemView;

namespace velmo {

// Space ticks or unticks the current row, whichever of its cells has the focus.
void letSpaceTickTheCurrentRow(QAbstractItemView* view);
// F2, Enter and Return call `edit` with the current row, as a double-click on it does.
void letKeysEditTheCurrentRow(QAbstractItemView* view, std::function<void(int row)> edit);

}  // namespace velmo
