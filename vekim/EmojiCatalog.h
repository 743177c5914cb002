#pragma once

#include <QMap>
#include <QString>

// The resource folder of the private-chat window: the application directory
// followed by "/resource/".
QString resourceDir();

// The image file of sticker `name` of sticker set `catalog`; empty when either
// is not a plain name (a separator, "..", a drive or a control character),
// since such a pair could name a file outside the sticker folder.
QString stickerPath(const QString& catalog, const QString& name);

// The fixed emoji catalogue: which image file shows each bracketed emoji code that
// messages carry in their text.
class EmojiCatalog {
public:
    EmojiCatalog();

    // The image file of `code`; empty when the catalogue does not hold the code.
    QString pathForCode(const QString& code) const;

    // The code whose image file is named like the last component of `path`;
    // empty when no code has such a file.
    QString codeForFile(const QString& path) const;

private:
    QMap<QString, QString> files_;  // code -> image file name, ordered by code
};
