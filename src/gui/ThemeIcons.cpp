#include "gui/ThemeIcons.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QMap>
#include <QPainter>
#include <QPaintDevice>

#include <algorithm>

namespace qor::gui {
namespace {

bool g_themeRead = false;

// The style's own pictures, under the names its resources give them, one file for each size
// asked for: reading a file decodes it, and the lists ask for one size only (the 128-pixel
// picture alone took longer to decode than the small ones). A style without them (another Qt)
// gives its standard icon, theme and all, at once.
int Band(int extent) { return extent <= 16 ? 16 : extent <= 32 ? 32 : 128; }

QIcon BuiltIn(QStyle::StandardPixmap which, int extent) {
  static QMap<int, QIcon> icons;
  const int band = Band(extent);
  const int key = which * 1000 + band;
  if (const auto it = icons.constFind(key); it != icons.constEnd()) return *it;
  const char* name = which == QStyle::SP_DirOpenIcon ? "diropen"
                     : which == QStyle::SP_FileIcon  ? "file"
                                                     : "dirclosed";
  const QString file = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(QLatin1String(name)).arg(band);
  QIcon icon;
  if (QFile::exists(file)) icon.addFile(file, QSize(band, band));
  else icon = QApplication::style()->standardIcon(which);
  icons.insert(key, icon);
  return icon;
}

int Extent(const QSize& size) { return std::max(size.width(), size.height()); }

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
    const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    Now(qRound(Extent(rect.size()) * scale)).paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Now(Extent(size)).actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Now(Extent(size)).pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
    return Now(qRound(Extent(size) * scale)).pixmap(size, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    if (g_themeRead) return Themed(which_).availableSizes(mode, state);
    QList<QSize> sizes;
    for (int band : {16, 32, 128}) sizes += BuiltIn(which_, band).availableSizes(mode, state);
    return sizes;
  }
  bool isNull() override { return Now(16).isNull(); }
  QString key() const override { return QStringLiteral("KelodeskDeferred"); }
  QIconEngine* clone() const override { return new DeferredIconEngine(which_); }

 private:
  // The icon to draw at `extent` device pixels.
  QIcon Now(int extent) const { return g_themeRead ? Themed(which_) : BuiltIn(which_, extent); }
  QStyle::StandardPixmap which_;
};

}  // namespace

QIcon StandardIcon(QStyle::StandardPixmap which) { return QIcon(new DeferredIconEngine(which)); }

void LookUpThemeIcons() { g_themeRead = true; }

QIcon ProgramIcon() {
  static const QIcon icon(QStringLiteral(":/kelodesk/kelodesk.svg"));
  return icon;
}

}  // namespace qor::gui
