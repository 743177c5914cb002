/*
 * Fills one login step from the runtime's object; an absent member reads as 0 or false, so an
 * absent "retrying" overrides retrying_'s default of true.
 */
#include "sdk/LoginRes.h"

#include "sdk/JsonField.h"

namespace nim {

using namespace detail;

void LoginRes::FromJsonValue(const Json::Value& value) {
    res_code_ = AsInt32(Member(value, "err_code"));
    relogin_ = AsBool(Member(value, "relogin"));
    login_step_ = AsInt32(Member(value, "login_step"));
    OtherClientPres::AppendFromJsonArray(Member(value, "other_clients_pres"), other_clients_);
    retrying_ = AsBool(Member(value, "retrying"));
}

}  // namespace nim
