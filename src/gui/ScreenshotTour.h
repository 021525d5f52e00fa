#pragma once
// Walks the started program through its pages and small windows and saves a
// picture of each into a folder (the README's screenshots).

#include <QString>
#include <QStringList>

namespace varnel::gui {

class MainWindow;

// Saves <folder>/<name>.png for each page and small window; the names written.
QStringList TakeScreenshots(MainWindow& window, const QString& folder);

}  // namespace varnel::gui
