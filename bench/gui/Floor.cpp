// gui_floor: the floor the desktop program's start is measured against: a bare main window with one table
// of 10 rows. It prints "floor: ready" once the window is on screen, checked the way kelodesk
// checks with KELO_READY_LINE, then runs until it is terminated.
#include <QApplication>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  auto* rows = new QStandardItemModel(10, 4, &window);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 4; ++c) rows->setItem(r, c, new QStandardItem(QString("row %1 column %2").arg(r).arg(c)));
  auto* table = new QTableView(&window);
  table->setModel(rows);
  window.setCentralWidget(table);
  window.setWindowTitle("Floor");
  window.resize(800, 600);
  window.show();
  QTimer check;
  check.setInterval(2);
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (!window.windowHandle() || !window.windowHandle()->isExposed()) return;
    std::fputs("floor: ready\n", stdout);
    std::fflush(stdout);
    check.stop();
  });
  check.start();
  return app.exec();
}
