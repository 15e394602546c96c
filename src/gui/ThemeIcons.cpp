#include "gui/ThemeIcons.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QMap>

namespace qor::gui {
namespace {

bool g_themeRead = false;

// The style's own pictures, under the names its resources give them; a style without them
// (another Qt) gives its standard icon, theme and all, at once.
QIcon BuiltIn(QStyle::StandardPixmap which) {
  static QMap<int, QIcon> icons;
  if (const auto it = icons.constFind(which); it != icons.constEnd()) return *it;
  const char* name = which == QStyle::SP_DirOpenIcon ? "diropen"
                     : which == QStyle::SP_FileIcon  ? "file"
                                                     : "dirclosed";
  const QString base = QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + QLatin1String(name);
  QIcon icon;
  if (QFile::exists(base + "-16.png")) {
    for (int size : {16, 32, 128}) icon.addFile(base + QStringLiteral("-%1.png").arg(size), QSize(size, size));
  } else {
    icon = QApplication::style()->standardIcon(which);
  }
  icons.insert(which, icon);
  return icon;
}

QIcon Themed(QStyle::StandardPixmap which) {
  static QMap<int, QIcon> icons;
  if (const auto it = icons.constFind(which); it != icons.constEnd()) return *it;
  const QIcon icon = QApplication::style()->standardIcon(which);
  icons.insert(which, icon);
  return icon;
}

// Draws whichever of the two the icon stands for now.
class DeferredIconEngine : public QIconEngine {
 public:
  explicit DeferredIconEngine(QStyle::StandardPixmap which) : which_(which) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Now().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Now().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Now().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Now().pixmap(size, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override { return Now().availableSizes(mode, state); }
  bool isNull() override { return Now().isNull(); }
  QString key() const override { return QStringLiteral("KelodeskDeferred"); }
  QIconEngine* clone() const override { return new DeferredIconEngine(which_); }

 private:
  QIcon Now() const { return g_themeRead ? Themed(which_) : BuiltIn(which_); }
  QStyle::StandardPixmap which_;
};

}  // namespace

QIcon StandardIcon(QStyle::StandardPixmap which) { return QIcon(new DeferredIconEngine(which)); }

void LookUpThemeIcons() {
  if (g_themeRead) return;
  g_themeRead = true;
  if (const QIcon program = QIcon::fromTheme("system-file-manager", QIcon()); !program.isNull())
    QApplication::setWindowIcon(program);
}

}  // namespace qor::gui
