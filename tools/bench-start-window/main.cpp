// The reference of the start-time benchmark: a plain Qt Widgets window of the
// main window's size with a few controls, built and started the same way as
// the desktop program, reporting its first paint the same way.

#include "app/StartupMark.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Reference window"));
  window.setFixedSize(703, 625);
  auto* tabs = new QTabWidget(&window);
  tabs->setGeometry(0, 120, 703, 466);
  auto* page = new QWidget;
  tabs->addTab(page, QStringLiteral("采集"));
  (new QLabel(QStringLiteral("商品地址："), page))->setGeometry(8, 10, 70, 24);
  (new QLineEdit(page))->setGeometry(80, 10, 440, 24);
  (new QPushButton(QStringLiteral("添加到列表"), page))->setGeometry(526, 8, 96, 28);
  varnel::gui::StartupMark::Watch(&window);
  window.show();
  return app.exec();
}
