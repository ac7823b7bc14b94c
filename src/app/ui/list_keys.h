// Keys of the tickable lists beyond what the view does itself.
#pragma once

class QAbstractItemView;

namespace velmo {

// Space ticks or unticks the current row, whichever of its cells has the focus.
void letSpaceTickTheCurrentRow(QAbstractItemView* view);

}  // namespace velmo
