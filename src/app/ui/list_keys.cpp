/*
 * Two event filters, each parented to the view it watches so it is deleted with it, catch key
 * presses before the view handles them. Space with no modifier flips the tick in column 0 of the
 * current row through the model's setData. F2, Enter or Return hand the current row to a callback.
 * Each filter returns true to swallow a key it acts on and passes every other event to the base
 * filter. The two free functions only create the filters; the view owns them through the QObject
 * parent.
 */
#include "app/ui/list_keys.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace velmo {
namespace {

class SpaceTicksCurrentRow : public QObject {
public:
    explicit SpaceTicksCurrentRow(QAbstractItemView* view) : QObject(view), view_(view) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = view_->currentIndex();
        // Shift+Space, no current row or no model leave the key to the view's own handling.
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier || !current.isValid() || view_->model() == nullptr) {
            return QObject::eventFilter(watched, event);
        }
        // The tick lives in the row's first cell; the view alone toggles it only when that cell is current.
        const QModelIndex tick = current.siblingAtColumn(0);
        // Anything other than Checked, a partial tick included, counts as unticked, so Space turns
        // it Checked.
        const bool ticked = tick.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        view_->model()->setData(tick, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return true;
    }

private:
    QAbstractItemView* view_;
};

class KeysEditCurrentRow : public QObject {
public:
    KeysEditCurrentRow(QAbstractItemView* view, std::function<void(int)> edit)
        : QObject(view), view_(view), edit_(std::move(edit)) {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool editKey = key->key() == Qt::Key_F2 || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QModelIndex current = view_->currentIndex();
        // The keypad's Enter carries KeypadModifier, so it is masked out; Ctrl+Enter or Shift+F2
        // still fall through.
        if (!editKey || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !current.isValid()) {
            return QObject::eventFilter(watched, event);
        }
        edit_(current.row());
        // Swallowed, so the view does not act on the same key as well.
        return true;
    }

private:
    QAbstractItemView* view_;
    std::function<void(int)> edit_;
};

}  // namespace

void letSpaceTickTheCurrentRow(QAbstractItemView* view) { new SpaceTicksCurrentRow(view); }

void letKeysEditTheCurrentRow(QAbstractItemView* view, std::function<void(int row)> edit) {
    new KeysEditCurrentRow(view, std::move(edit));
}

}  // namespace velmo
