#pragma once
// This test process as a computer's desktop program: a fresh prefix, the application object on
// Qt's offscreen platform, and a main window that has run its load step.
#include "browse/FamilyMessenger.h"
#include "gui/ChildFrame.h"
#include "gui/MainForm.h"
#include "gui/RowListView.h"
#include "gui/TaskBar.h"
#include "support/KeloComputer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTableView>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <memory>

namespace qor::test {

// Drags data over the list and drops it there, as the toolkit does; whether the list took it.
inline bool DropOn(gui::RowListView* list, const QMimeData& data) {
  QWidget* target = list->Table()->viewport();
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

inline QApplication& App() {
  static QApplication* app = [] {
    static int argc = 1;
    static char name[] = "kelodesk-test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Waits, letting events run, until the condition holds or the deadline passes.
template <class F>
bool WaitFor(F condition, int ms = 20000) {
  return QTest::qWaitFor(condition, ms);
}

// Answers the next modal message box by pressing `button` once it shows.
inline void AnswerNextBox(QMessageBox::StandardButton button, QString* title = nullptr, QString* text = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, button, title, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (title) *title = box->windowTitle();
    if (text) *text = box->text();
    timer->stop();
    timer->deleteLater();
    box->button(button)->click();
  });
  timer->start();
}

struct Desktop {
  explicit Desktop(const TempPrefix& computer) {
    App();
    BecomeKelo(computer);
    form = std::make_unique<gui::MainForm>(messenger);
    form->endProcess = [this] { ++ended; };
  }
  ~Desktop() {
    if (!form->Unloaded()) form->close();
  }
  browse::FamilyMessenger messenger;
  std::unique_ptr<gui::MainForm> form;
  int ended = 0;
};

}  // namespace qor::test
