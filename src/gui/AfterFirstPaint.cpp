/*
 * Runs a callback once after a window's first paint, through a watcher parented to the window that
 * filters its paint events, with a three-second timer as fallback.
 */
#include "gui/AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>

namespace qor::gui {
namespace {

class Watch : public QObject {
 public:
  Watch(QWidget& w, std::function<void()> f) : QObject(&w), then_(std::move(f)) {
    w.installEventFilter(this);
    QTimer::singleShot(3000, this, [this] { Run(); });
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) QTimer::singleShot(0, this, [this] { Run(); });
    return false;
  }

 private:
  void Run() {
    // The paint and the fallback timer can both fire; only the first call runs the callback.
    if (done_) return;
    done_ = true;
    parent()->removeEventFilter(this);
    then_();
    deleteLater();
  }
  std::function<void()> then_;
  bool done_ = false;
};

}  // namespace

void AfterFirstPaint(QWidget& window, std::function<void()> then) { new Watch(window, std::move(then)); }

}  // namespace qor::gui
