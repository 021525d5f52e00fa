/*
 * Opens the browser engine module at the first call and keeps the parts object its entry point
 * returns for every later call; without the module the program ends.
 */
#include "gui/web/EngineParts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>
#include <cstdlib>

namespace varnel::gui {

EngineParts& Engine() {
  static EngineParts* parts = [] {
    using Entry = EngineParts* (*)();
    // Beside the program (the build folder, a portable folder), else where
    // the package installs it.
    const QString dir = QCoreApplication::applicationDirPath();
    QString problem;
    for (const QString& path : {dir + QStringLiteral("/libvarnel-web.so"),
                                QDir::cleanPath(dir + QStringLiteral("/../lib/varnel/libvarnel-web.so"))}) {
      QLibrary module(path);
      if (auto entry = reinterpret_cast<Entry>(module.resolve(kEngineEntry))) return entry();
      // Only the last path's error survives, so the message says why the installed copy failed.
      problem = module.errorString();
    }
    std::fprintf(stderr, "varnel: the browser engine module cannot be loaded: %s\n", qUtf8Printable(problem));
    std::exit(1);
  }();
  return *parts;
}

}  // namespace varnel::gui
