#pragma once

#include <QString>

#include <talkglue/talkglue_export.h>

#include "NimMsgPair.h"

// Builders of the outgoing one-to-one messages: each gives the runtime's
// message JSON and the fresh client message id that identifies the message.
// `extJson` becomes the message's server extension; when it is no JSON text
// nothing is built and both texts are empty.
struct TALKGLUE_EXPORT NimHelper {
    NimHelper() = default;
    NimHelper(const NimHelper&) = default;
    NimHelper(NimHelper&&) = default;
    NimHelper& operator=(const NimHelper&);
    NimHelper& operator=(NimHelper&&);

    static NimMsgPair makeTextMsg(const QString& toAccount, const QString& text,
                                  const QString& extJson);
    static NimMsgPair makeStickerMsg(const QString& toAccount, const QString& catalog,
                                     const QString& chartlet, const QString& extJson);
};
