#pragma once

#include <QString>

// What a hub reports for a message the paired process never took: the send
// acknowledgement of a failed send, so that the window marks that message
// failed exactly as it does for a failure of the IM service.
struct NotDeliveredAck {
    // The result code: the paired process did not take the message in time.
    static constexpr int kCode = 408;
    // {"msg_id_","msg_timetag_":0,"rescode_":kCode,"talk_id_"} in compact form;
    // empty when there is no message id, as nothing was built then.
    static QString text(const QString& toAccount, const QString& clientMsgId);
};
