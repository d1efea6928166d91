// A plain Qt window for the desktop tests, titled by its first argument: a native Wayland client for
// compositors under which foot does not run.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("j6 window"));
  window.resize(320, 200);
  window.show();
  return QApplication::exec();
}
