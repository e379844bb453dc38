// The smallest useful Qt tray program: one icon, nothing else. The
// baseline that start-up time and memory are compared against.
#include <QApplication>
#include <QImage>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(Qt::gray);
  QSystemTrayIcon icon(QIcon(QPixmap::fromImage(image)));
  icon.setToolTip(QStringLiteral("minimal"));
  icon.show();
  return QApplication::exec();
}
