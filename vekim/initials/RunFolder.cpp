#include "RunFolder.h"

#include <QDir>
#include <QTemporaryDir>

QString RunFolder::path() {
    // A fresh folder of its own (mode 0700), so nothing found in it was put
    // there by anyone else.
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/corvala-run-XXXXXX"));
    return folder.isValid() ? folder.path() : QString();
}
