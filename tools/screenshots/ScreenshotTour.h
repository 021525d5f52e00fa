#pragma once
// Walks the started program through its pages and small windows and saves a
// picture of each into a folder (the README's screenshots).

#include <QString>
#include <QStringList>

namespace varnel::gui {

class MainWindow;

// Saves <folder>/<name>.png for each page and small window; the names
// written. With `shopAddress`, the 店铺采集 page is also taken after that
// shop was collected into an empty list ("main-collect-<shop>").
QStringList TakeScreenshots(MainWindow& window, const QString& folder, const QString& shopAddress = {});

}  // namespace varnel::gui
