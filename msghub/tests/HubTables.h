#pragma once

#include <string>
#include <vector>

// What the hub does with each frame from the paired process; the same in both
// roles. Test-side copies of the code tables, written out by hand on purpose.

// An event frame and the IMNotify it becomes, or -1 for none.
struct EventFrameCase {
    int type;
    int notify;
};

inline const EventFrameCase kEventFrames[] = {
    {7, 0},  {8, 2},  {9, 1},   {10, 3},  {11, 8},  {12, 6},
    {13, 5}, {14, 4}, {15, -1}, {-1, -1}, {99, -1},
};

// A runtime function a request reaches, and the place of the request's data
// among its arguments (-1: the data is not passed on).
struct RuntimeCall {
    std::string fn;
    int dataArg;
};

// A request frame, the runtime calls it makes on the receiving side, and the
// facade event that answers it there (-1: none).
struct RequestCase {
    int type;
    std::vector<RuntimeCall> calls;
    int answer;
};

inline const std::vector<RequestCase>& requestCases() {
    static const std::vector<RequestCase> cases = {
        {0, {{"nim_session_query_all_recent_session_async", -1}}, 12},
        {1, {{"nim_msglog_query_msg_async", 0}}, 14},
        {2, {{"nim_msglog_query_msg_by_id_async", 0}}, 13},
        {3, {{"nim_msglog_query_be_readed", 0}}, 16},
        {4, {{"nim_talk_send_msg", 0}}, 10},
        {5, {{"nim_msglog_send_receipt_async", 0}}, -1},
        {6,
         {{"nim_session_set_unread_count_zero_async", 1},
          {"nim_msglog_batch_status_read_async", 0}},
         -1},
    };
    return cases;
}
